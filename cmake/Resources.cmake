# Stages resources/ beside the built programs: our shader files are copied from the source tree,
# and the images and the song are written by the resource generator (tools/).
set(TESSALOOM_SHADER_FILES shader.vs shader.fs endcube.vs endcube.fs)
set(staged_shaders "")
foreach(file IN LISTS TESSALOOM_SHADER_FILES)
  add_custom_command(
    OUTPUT ${TESSALOOM_RESOURCE_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/resources/${file}
            ${TESSALOOM_RESOURCE_DIR}/${file}
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/${file}
    VERBATIM)
  list(APPEND staged_shaders ${TESSALOOM_RESOURCE_DIR}/${file})
endforeach()

add_custom_target(tessaloom_resources ALL DEPENDS ${staged_shaders})
if(TARGET tessaloom_generated_resources)
  add_dependencies(tessaloom_resources tessaloom_generated_resources)
endif()
add_dependencies(tessaloom tessaloom_resources)
