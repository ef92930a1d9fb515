# The files the piece reads from resources/ (src/app/resource_files.h and the song's path in
# src/app/globals.cpp), listed once for every build and the download scripts, and the one way a
# build stages them in the folder its program starts in.

# The shader files, kept in the source tree's resources/.
get_filename_component(TESSALOOM_SHADER_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../resources ABSOLUTE)
set(TESSALOOM_SHADER_FILES shader.vs shader.fs endcube.vs endcube.fs)
# The images and the song, written at build time by the resource generator (tools/resources/).
set(TESSALOOM_GENERATED_FILES marble.jpg awesomeface.png container.jpg song-150bpm.wav)

# tessaloom_stage_resources(<target> <folder> GENERATED_BY <target> | GENERATED_FROM <folder>
#                           [SONG_AS_FLAC])
# Adds <target> (built by default), which copies the shader files into <folder>. The images and
# the song are either written there by the generator target GENERATED_BY, or copied from
# GENERATED_FROM, another build's staged folder, which must hold them already; SONG_AS_FLAC
# stages the song as a lossless song-150bpm.flac (sox) in place of the WAV. Sets <target>_FILES
# to the staged paths and writes their names, one a line, into staged-resources.txt in the build
# folder: the download scripts copy exactly those.
function(tessaloom_stage_resources target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "SONG_AS_FLAC" "GENERATED_BY;GENERATED_FROM" "")
  set(names "")
  set(files "")
  foreach(name IN LISTS TESSALOOM_SHADER_FILES)
    add_custom_command(OUTPUT ${folder}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TESSALOOM_SHADER_SOURCE_DIR}/${name}
              ${folder}/${name}
      DEPENDS ${TESSALOOM_SHADER_SOURCE_DIR}/${name} VERBATIM)
    list(APPEND names ${name})
    list(APPEND files ${folder}/${name})
  endforeach()

  if(arg_GENERATED_FROM)
    foreach(name IN LISTS TESSALOOM_GENERATED_FILES)
      if(NOT EXISTS "${arg_GENERATED_FROM}/${name}")
        message(FATAL_ERROR "No generated resources in '${arg_GENERATED_FROM}'")
      endif()
      set(from ${arg_GENERATED_FROM}/${name})
      if(arg_SONG_AS_FLAC AND name STREQUAL "song-150bpm.wav")
        # At FLAC's strongest setting: the same samples in about two thirds of the bytes.
        find_program(SOX_EXECUTABLE sox REQUIRED)
        set(name song-150bpm.flac)
        add_custom_command(OUTPUT ${folder}/${name}
          COMMAND ${SOX_EXECUTABLE} ${from} -C 8 ${folder}/${name}
          DEPENDS ${from} COMMENT "Compressing the song to FLAC" VERBATIM)
      else()
        add_custom_command(OUTPUT ${folder}/${name}
          COMMAND ${CMAKE_COMMAND} -E copy_if_different ${from} ${folder}/${name}
          DEPENDS ${from} VERBATIM)
      endif()
      list(APPEND names ${name})
      list(APPEND files ${folder}/${name})
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${files})
  elseif(arg_GENERATED_BY)
    list(APPEND names ${TESSALOOM_GENERATED_FILES})
    list(TRANSFORM TESSALOOM_GENERATED_FILES PREPEND ${folder}/ OUTPUT_VARIABLE generated)
    add_custom_target(${target} ALL DEPENDS ${files})
    add_dependencies(${target} ${arg_GENERATED_BY})
    list(APPEND files ${generated})
  else()
    message(FATAL_ERROR "tessaloom_stage_resources: give GENERATED_BY or GENERATED_FROM")
  endif()

  list(JOIN names "\n" lines)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/staged-resources.txt CONTENT "${lines}\n")
  set(${target}_FILES ${files} PARENT_SCOPE)
endfunction()
