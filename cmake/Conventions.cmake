# What every build of the piece compiles our own code with: the desktop, Windows and browser
# builds include this right after project(), before anything else of theirs.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release)
endif()

option(TESSALOOM_WERROR "Treat compiler warnings as errors" OFF)

# Our own warning set, applied to our targets only (never to generated or third-party code).
add_library(tessaloom_warnings INTERFACE)
target_compile_options(tessaloom_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
  $<$<BOOL:${TESSALOOM_WERROR}>:-Werror>)

# The vector, matrix and camera code promises a fixed order of float steps (bit-exact matrices,
# the camera's position after thousands of frames). Contraction into fused multiply-adds or
# fast-math reassociation would change results between build types and machines, so every
# target of ours is built with both off, whatever the build type.
add_library(tessaloom_float_order INTERFACE)
target_compile_options(tessaloom_float_order INTERFACE -ffp-contract=off -fno-fast-math)
