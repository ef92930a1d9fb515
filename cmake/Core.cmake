# The piece's core: everything but an entry point, listed once for every build. The desktop
# piece, its tests and the capture tool, the Windows build and the browser build all link this
# library; each build adds its own window library, GL loader, miniaudio and stb_image to it. The
# browser build leaves out the desktop's window opening and sound device: its page opens its
# own WebGL context and plays the song itself (src/web/).

set(core_dir ${CMAKE_CURRENT_LIST_DIR}/../src)
add_library(tessaloom_core STATIC
  ${core_dir}/app/frame.cpp
  ${core_dir}/app/frame_clock.cpp
  ${core_dir}/app/globals.cpp
  ${core_dir}/app/scene_resources.cpp
  ${core_dir}/app/scene_timeline.cpp
  ${core_dir}/math/camera.cpp
  ${core_dir}/math/mat4.cpp
  ${core_dir}/math/vec3.cpp
  ${core_dir}/render/glsl_es.cpp
  ${core_dir}/render/mesh.cpp
  ${core_dir}/render/shader_program.cpp
  ${core_dir}/render/texture.cpp)
if(NOT EMSCRIPTEN)
  target_sources(tessaloom_core PRIVATE
    ${core_dir}/app/library_lines.cpp
    ${core_dir}/app/piece_window.cpp
    ${core_dir}/audio/device_watch.cpp
    ${core_dir}/audio/music.cpp)
endif()
target_include_directories(tessaloom_core PUBLIC ${core_dir})
target_compile_definitions(tessaloom_core PUBLIC GLFW_INCLUDE_NONE)
target_link_libraries(tessaloom_core PUBLIC tessaloom_float_order PRIVATE tessaloom_warnings)
