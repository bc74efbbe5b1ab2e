# gg_game_sounds(<catalogue> <content out dir> <stream dir> <outputs var>)
# One build command per sound slot of the catalogue (so the build renders
# them side by side): WAV files under <content out dir>/sound/wav, streamed
# Ogg Vorbis files into <stream dir> (the program's folder), and the content
# text <content out dir>/sound/sounds.txt of the sound records in slot order,
# which the game's content includes. <outputs var> receives every file made.
function(gg_game_sounds catalogue outdir streamdir outputs_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${catalogue})
  get_filename_component(srcdir ${catalogue} DIRECTORY)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${srcdir}/*.txt)
  set(content ${outdir}/sound/sounds.txt)
  # The catalogue and every source are checked first (faults name the file
  # and line); the text is rewritten only when it changes.
  add_custom_command(OUTPUT ${content}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}/sound/wav
    COMMAND synth content ${catalogue} ${content}
    DEPENDS synth ${sources}
    COMMENT "Checking the game's sound sources"
    VERBATIM)
  set(outputs ${content})
  file(STRINGS ${catalogue} lines)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    separate_arguments(words UNIX_COMMAND "${line}")
    list(LENGTH words count)
    if(NOT count EQUAL 4)
      continue()  # synth content reports it
    endif()
    list(GET words 1 name)
    list(GET words 2 form)
    list(GET words 3 source)
    if(form STREQUAL "stream")
      set(out ${streamdir}/${name}.ogg)
    else()
      set(out ${outdir}/sound/wav/${name}.wav)
    endif()
    set(dep)
    if(EXISTS ${srcdir}/${source})
      set(dep ${srcdir}/${source})
    endif()
    add_custom_command(OUTPUT ${out}
      COMMAND synth render ${srcdir}/${source} ${name} ${out}
      DEPENDS synth ${content} ${dep}
      COMMENT "Making the sound ${name}"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  set(${outputs_var} ${outputs} PARENT_SCOPE)
endfunction()
