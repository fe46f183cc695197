# Runs ImageJ on the plugin: headless macros (overlay seeds in RGB, a 16-bit grey
# image through its display range, a stack with a slice-bound ROI, a marker image,
# a run with no seeds and one with 256 ROIs that must fail in one log line), then under xvfb-run the ROI Manager path
# with the dialog filled by the macro (ImageJ -batch), and checks every label image
# against ImageSegmenter on the same seeds.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(cp "${IJ}:${PLUGIN_JAR}:${LIB_JAR}:${TEST_CLASSES}")
# The headless runner exactly as the README documents it: ImageJ and the plugins folder.
set(headless -Djava.awt.headless=true -cp "${IJ}:${PLUGINS}/*" ux.kvo.segment.imagej.Headless)
function(java_run)
  execute_process(COMMAND ${JAVA} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
  set(out "${out}${err}" PARENT_SCOPE)
  set(rc "${rc}" PARENT_SCOPE)
endfunction()

java_run(-Djava.awt.headless=true -cp ${cp} PluginCheck prepare ${PHOTO} ${OUT})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "preparing the inputs failed:\n${out}")
endif()
set(cases overlay grey raw channels cells grid stack hyper composite marker everymarker lut)
foreach(kind IN LISTS cases)
  java_run(${headless} ${MACRO} "${PHOTO}|${OUT}|${kind}")
  message("headless ${kind}: ${out}")
  if(NOT rc EQUAL 0 OR out MATCHES "Exception")
    message(FATAL_ERROR "the headless ${kind} macro failed")
  endif()
  if(kind STREQUAL "overlay" AND NOT out MATCHES "overlay 12")
    message(FATAL_ERROR "two runs' four outlines each were not added to the overlay of four seeds")
  endif()
  if(kind STREQUAL "cells" AND NOT out MATCHES "marker slice 3")
    message(FATAL_ERROR "a 3D run moved the marker stack off the slice it showed")
  endif()
  if(kind STREQUAL "everymarker" AND (NOT out MATCHES "marker slice 2" OR NOT out MATCHES
     "Seeded Region Growing: the marker image has 3 slices; give one slice, which seeds every slice, or 2, one for each slice of the image"
     OR NOT out MATCHES "no marker image 'no such image' is open: open it and choose it in the dialog, or name it in a macro: run\\(\"Seeded Region Growing\", \"seeds=\\[Marker image\\] marker=\\[its title\\]"
     OR NOT out MATCHES "the macro went on"))
    message(FATAL_ERROR "a marker stack of 3 slices for 2 should be refused in one log line, the marker stack left on its slice")
  endif()
endforeach()
# The macro line the README gives, run as it stands.
# (the code-block line, indented by four spaces, that follows "a recorded macro replays them")
file(STRINGS ${README} readme_line REGEX "^    run\\(\"Seeded Region Growing\", \"[^\"]*\"\\);")
if(NOT readme_line MATCHES "run\\(\"Seeded Region Growing\", \"([^\"]*)\"\\)")
  message(FATAL_ERROR "the README has no run(\"Seeded Region Growing\", ...) line")
endif()
java_run(${headless} ${MACRO} "${PHOTO}|${OUT}|readme|${CMAKE_MATCH_1}")
message("headless README line (${CMAKE_MATCH_1}): ${out}")
if(NOT rc EQUAL 0 OR out MATCHES "Exception")
  message(FATAL_ERROR "the README's macro line failed")
endif()
list(APPEND cases readme)
# The scriptable entry, called from a macro with the test classes on the class path.
java_run(-Djava.awt.headless=true -cp "${IJ}:${PLUGINS}/*:${TEST_CLASSES}" ux.kvo.segment.imagej.Headless ${MACRO}
         "${PHOTO}|${OUT}|compute")
message("headless compute: ${out}")
if(NOT out MATCHES "compute: 0 images shown, input overlay untouched, 12 outlines, 3 rows; connectivity 5 is none of"
   OR out MATCHES "Exception")
  message(FATAL_ERROR "compute() showed something, changed its input or took a bad option")
endif()
list(APPEND cases compute)
java_run(${headless} ${MACRO} "${PHOTO}|${OUT}|fail")
if(NOT out MATCHES "Seeded Region Growing: the image has no overlay" OR NOT out MATCHES "the macro went on"
   OR out MATCHES "Exception|\tat ")
  message(FATAL_ERROR "a run without seeds should log one line and let the macro go on:\n${out}")
endif()
message("headless failure: ${out}")
java_run(${headless} ${MACRO} "${PHOTO}|${OUT}|toomany")
if(NOT out MATCHES "256 ROIs, but at most 255 groups" OR NOT out MATCHES "the macro went on")
  message(FATAL_ERROR "256 ROIs should be refused in one log line:\n${out}")
endif()

if(XVFB_RUN)
  execute_process(COMMAND ${XVFB_RUN} -a ${JAVA} -Dplugins.dir=${PLUGINS} -cp ${IJ} ij.ImageJ -batch ${MACRO}
                          "${PHOTO}|${OUT}|manager"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
  message("virtual display, ROI Manager: ${out}${err}")
  # A failure in -batch under a display is logged, not a modal dialog that waits for ever.
  execute_process(COMMAND ${XVFB_RUN} -a ${JAVA} -Dplugins.dir=${PLUGINS} -cp ${IJ} ij.ImageJ -batch ${MACRO}
                          "${PHOTO}|${OUT}|fail"
                  OUTPUT_VARIABLE bout ERROR_VARIABLE berr RESULT_VARIABLE brc TIMEOUT 120)
  if(NOT "${bout}${berr}" MATCHES "the image has no overlay" OR NOT "${bout}${berr}" MATCHES "the macro went on")
    message(FATAL_ERROR "a failure under -batch should be one log line:\n${bout}${berr} (${brc})")
  endif()
  # The dialog offers the last run's settings and runs with them.
  execute_process(COMMAND ${XVFB_RUN} -a ${JAVA} -cp ${cp} PluginCheck dialog ${PHOTO} ${OUT}
                  OUTPUT_VARIABLE dout ERROR_VARIABLE derr RESULT_VARIABLE drc TIMEOUT 120)
  message("virtual display, remembered settings: ${dout}${derr}")
  if(NOT drc EQUAL 0)
    message(FATAL_ERROR "the dialog did not offer the remembered settings")
  endif()
  list(APPEND cases manager)
else()
  message("xvfb-run not found: the ROI Manager and dialog case is skipped (apt-get install xvfb xauth)")
endif()

java_run(-Djava.awt.headless=true -cp ${cp} PluginCheck check ${PHOTO} ${OUT} ${cases})
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the plugin's labels differ from ImageSegmenter's")
endif()
