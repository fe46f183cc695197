# Runs ImageJ on the plugin: headless macros (overlay seeds in RGB, a 16-bit grey
# image through its display range, a stack with a slice-bound ROI, a marker image,
# a run with no seeds and one with 256 ROIs that must fail in one log line), then under xvfb-run the ROI Manager path
# with the dialog filled by the macro (ImageJ -batch), and checks every label image
# against ImageSegmenter on the same seeds.
cmake_policy(VERSION 3.21)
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
# The headless cases: each runs seeds.ijm once; its output must hold every line
# of expect_CASE (regular expressions), and hold no exception. Cases marked
# "labels" write CASE.tif, which PluginCheck compares with ImageSegmenter below.
set(cases overlay grey raw channels cells maskcells grid stack hyper composite marker palettemarker everymarker everymask lut
    compute
    fail toomany whitezero unknown waits)
set(labelled overlay grey raw channels cells maskcells grid stack hyper composite marker palettemarker everymarker everymask lut
    compute)
set(expect_overlay "overlay 12")  # two runs' four outlines each added to the overlay of four seeds
set(expect_cells "marker slice 3")  # a 3D run leaves the marker stack on the slice it showed
set(expect_everymarker
  "marker slice 2"
  "Seeded Region Growing: the marker image has 3 slices; give one slice, which seeds every slice, or 2, one for each slice of the image"
  "no marker image 'no such image' is open: open it and choose it in the dialog, or name it in a macro: run\\(\"Seeded Region Growing\", \"seeds=\\[Marker image\\] marker=\\[its title\\]"
  "the macro went on")
set(expect_maskcells
  "Seeded Region Growing: the mask has 2 slices; give one slice, which masks every slice, or 4, one for each slice of the image"
  "the macro went on")
# Slice 1 keeps the left half, slice 2 the right two thirds: the seed pixels each leaves out
# (group 1's right part and group 3 on slice 1, group 2 on slice 2) are counted in one Log line.
set(expect_everymask "Seeded Region Growing: 425 seed pixels were outside the mask and ignored")
set(expect_compute "compute: 0 images shown, input overlay untouched, 12 outlines, 3 rows; connectivity 5 is none of"
  "blank unit: Volume \\(pixel\\^3\\); volume key: the labels of 26")
set(expect_fail "Seeded Region Growing: the image has no overlay" "the macro went on")
set(expect_unknown "seeds.ijm: Unrecognized command: \"Find Maxima...\"")
set(expect_waits "seeds.ijm: a command \\(line [0-9]+\\) needs a display \\(it opened a dialog or a window\\)")
set(expect_whitezero
  "the marker image 'white-markers.tif' was stored white-is-zero, which is not read; save it black-is-zero"
  "the mask 'white-mask.tif' was stored white-is-zero"
  "the macro went on")
set(expect_toomany "256 ROIs, but at most 255 groups" "the macro went on")
foreach(kind IN LISTS cases)
  set(runner ${headless})
  if(kind STREQUAL "compute")
    # The scriptable entry is called from the macro, with the test classes on the class path.
    set(runner -Djava.awt.headless=true -cp "${IJ}:${PLUGINS}/*:${TEST_CLASSES}" ux.kvo.segment.imagej.Headless)
  endif()
  java_run(${runner} ${MACRO} "${PHOTO}|${OUT}|${kind}")
  message("headless ${kind}: ${out}")
  # (fail and toomany end their macro with exit, which the runner reports as 1)
  if((NOT rc EQUAL 0 AND kind IN_LIST labelled) OR out MATCHES "Exception|\tat ")
    message(FATAL_ERROR "the headless ${kind} macro failed")
  endif()
  foreach(line IN LISTS expect_${kind})
    if(NOT out MATCHES "${line}")
      message(FATAL_ERROR "the headless ${kind} macro did not print: ${line}")
    endif()
  endforeach()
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
list(APPEND labelled readme)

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
  list(APPEND labelled manager)
else()
  message("xvfb-run not found: the ROI Manager and dialog case is skipped (apt-get install xvfb xauth)")
endif()

java_run(-Djava.awt.headless=true -cp ${cp} PluginCheck check ${PHOTO} ${OUT} ${labelled})
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the plugin's labels differ from ImageSegmenter's")
endif()
