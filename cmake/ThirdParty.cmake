# The GL loader, generated at build time for OpenGL 3.3 core with no extensions.
set(GLAD_DIR ${CMAKE_BINARY_DIR}/glad)
add_custom_command(
  OUTPUT ${GLAD_DIR}/src/gl.c ${GLAD_DIR}/include/glad/gl.h ${GLAD_DIR}/include/KHR/khrplatform.h
  COMMAND ${GLAD_EXECUTABLE} --quiet --reproducible --api gl:core=3.3 --extensions=
          --out-path ${GLAD_DIR} c
  COMMENT "Generating the OpenGL 3.3 core loader"
  VERBATIM)
add_library(glad STATIC ${GLAD_DIR}/src/gl.c)
target_include_directories(glad SYSTEM PUBLIC ${GLAD_DIR}/include)
set_target_properties(glad PROPERTIES POSITION_INDEPENDENT_CODE ON)

# miniaudio is a single header; its implementation is compiled once, in a library of its own,
# because that one unit takes far longer to compile than the rest of the program.
add_library(miniaudio STATIC ${CMAKE_CURRENT_LIST_DIR}/../src/audio/miniaudio.c)
target_include_directories(miniaudio SYSTEM PUBLIC ${MINIAUDIO_INCLUDE_DIR})
target_link_libraries(miniaudio PUBLIC Threads::Threads m ${CMAKE_DL_LIBS})
set_target_properties(miniaudio PROPERTIES POSITION_INDEPENDENT_CODE ON)

# stb_image for the piece: Debian's shared libstb, or, for a download that must run where no
# libstb is installed, its implementation compiled in from the system's header.
option(TESSALOOM_OWN_STB_IMAGE "Compile stb_image into the piece instead of linking libstb" OFF)
if(TESSALOOM_OWN_STB_IMAGE)
  add_library(stb_image STATIC ${CMAKE_CURRENT_LIST_DIR}/../src/render/stb_image.c)
  target_include_directories(stb_image SYSTEM PUBLIC ${STB_INCLUDE_DIRS})
else()
  add_library(stb_image INTERFACE)
  target_link_libraries(stb_image INTERFACE PkgConfig::STB)
endif()
