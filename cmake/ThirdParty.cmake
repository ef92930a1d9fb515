# What every build takes from outside the project: the window library, the GL loader, miniaudio
# and stb_image, each as a target of the same name (glfw, glad, miniaudio, stb_image) where the
# build has one. Included after project(); the browser build (EMSCRIPTEN) gets GLFW and WebGL2
# from emscripten itself, so it has no glfw or glad target here.

find_package(Threads REQUIRED)

# A cross build (Windows, the browser) must never see the host's /usr/include, where Linux's
# headers are: it reads Debian's miniaudio.h and stb from a folder of links to those alone.
if(CMAKE_CROSSCOMPILING)
  set(host_headers ${CMAKE_BINARY_DIR}/system-headers)
  file(MAKE_DIRECTORY ${host_headers})
  file(CREATE_LINK /usr/include/stb ${host_headers}/stb SYMBOLIC)
  file(CREATE_LINK /usr/include/miniaudio.h ${host_headers}/miniaudio.h SYMBOLIC)
  set(MINIAUDIO_INCLUDE_DIR ${host_headers})
  set(STB_INCLUDE_DIRS ${host_headers}/stb)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
  find_path(MINIAUDIO_INCLUDE_DIR miniaudio.h REQUIRED)
endif()

# GLFW 3.4: the system's, or a static one built from GLFW's source for a download
# (tools/build-static-glfw.sh), whose prefix alone is searched so that the system's can never
# stand in for it.
set(TESSALOOM_GLFW_PREFIX "" CACHE PATH "Install prefix of a GLFW 3.4 built for this build (empty: the system's)")
if(TESSALOOM_GLFW_PREFIX)
  # A GLFW found before, elsewhere, stays in the cache and would be taken without a search.
  cmake_path(IS_PREFIX TESSALOOM_GLFW_PREFIX "${glfw3_DIR}" NORMALIZE found_in_prefix)
  if(NOT found_in_prefix)
    unset(glfw3_DIR CACHE)
  endif()
  find_package(glfw3 3.4 REQUIRED CONFIG PATHS ${TESSALOOM_GLFW_PREFIX} NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH)  # the prefix is outside a cross build's root
elseif(NOT EMSCRIPTEN)
  find_package(glfw3 3.4 REQUIRED)
endif()

# The GL loader, generated at build time for OpenGL 3.3 core with no extensions. The browser has
# none: glad's loader for 3.3 gets only WebGL2's 3.0 entry points there, so the browser build
# includes emscripten's GLES3 header directly (src/render/gl.h).
if(NOT EMSCRIPTEN)
  find_program(GLAD_EXECUTABLE glad REQUIRED)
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
endif()

# miniaudio is a single header; its implementation is compiled once, in a library of its own,
# because that one unit takes far longer to compile than the rest of the program.
add_library(miniaudio STATIC ${CMAKE_CURRENT_LIST_DIR}/../src/audio/miniaudio.c)
target_include_directories(miniaudio SYSTEM PUBLIC ${MINIAUDIO_INCLUDE_DIR})
target_link_libraries(miniaudio PUBLIC Threads::Threads m ${CMAKE_DL_LIBS})
if(NOT EMSCRIPTEN)  # the browser's WebAssembly module is linked whole, never loaded at an offset
  set_target_properties(miniaudio PROPERTIES POSITION_INDEPENDENT_CODE ON)
endif()

# stb_image for the piece: Debian's shared libstb, or, where no libstb can be counted on (a
# download, a cross build), its implementation compiled in from Debian's header.
option(TESSALOOM_OWN_STB_IMAGE "Compile stb_image into the piece instead of linking libstb"
  ${CMAKE_CROSSCOMPILING})
if(TESSALOOM_OWN_STB_IMAGE)
  add_library(stb_image STATIC ${CMAKE_CURRENT_LIST_DIR}/../src/render/stb_image.c)
  target_include_directories(stb_image SYSTEM PUBLIC ${STB_INCLUDE_DIRS})
else()
  add_library(stb_image INTERFACE)
  target_link_libraries(stb_image INTERFACE PkgConfig::STB)
endif()
