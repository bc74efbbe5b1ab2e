# The game streams its music from Ogg files beside the program; a test
# program of the real game finds them beside itself. Links every streamed
# file of FROM into TO.
file(GLOB streamed "${FROM}/*.ogg")
foreach(file ${streamed})
  get_filename_component(name ${file} NAME)
  file(CREATE_LINK ${file} "${TO}/${name}" SYMBOLIC)
endforeach()
