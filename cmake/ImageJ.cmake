# The ImageJ 1.x plugin: a small jar (srgsegment_ij-VERSION.jar, its name with an
# underscore so that ImageJ installs its plugins.config) that needs the library
# jar beside it in ImageJ's plugins folder.
set(SRG_IJ_JAR_FILE /usr/share/java/ij.jar CACHE FILEPATH "ImageJ 1.x (Debian package libij-java)")
if(NOT EXISTS "${SRG_IJ_JAR_FILE}")
  message(STATUS "ImageJ not found at ${SRG_IJ_JAR_FILE}: the ImageJ plugin is left out (apt-get install libij-java)")
  return()
endif()

set(_ij_src ${CMAKE_CURRENT_SOURCE_DIR}/imagej/src/main)
set(_ij_out ${CMAKE_CURRENT_BINARY_DIR}/imagej)
file(GLOB_RECURSE _ij_sources CONFIGURE_DEPENDS ${_ij_src}/java/*.java)
set(SRG_IJ_JAR ${_ij_out}/plugins/srgsegment_ij-${PROJECT_VERSION}.jar)
add_custom_command(
  OUTPUT ${SRG_IJ_JAR}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_ij_out}/classes ${_ij_out}/plugins
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_ij_out}/classes ${_ij_out}/plugins
  COMMAND ${Java_JAVAC_EXECUTABLE} --release 11 -Xlint:all -Werror -encoding UTF-8
          -cp ${SRG_IJ_JAR_FILE}:${SRG_JAR} -d ${_ij_out}/classes ${_ij_sources}
  COMMAND ${CMAKE_COMMAND} -E copy ${_ij_src}/resources/plugins.config ${_ij_out}/classes/
  COMMAND ${Java_JAR_EXECUTABLE} --create --file ${SRG_IJ_JAR} -C ${_ij_out}/classes .
  # The plugins folder as a user would lay it out: both jars side by side.
  COMMAND ${CMAKE_COMMAND} -E copy ${SRG_JAR} ${_ij_out}/plugins/
  DEPENDS ${_ij_sources} ${_ij_src}/resources/plugins.config ${SRG_JAR}
  COMMENT "Building the ImageJ plugin")
add_custom_target(srgsegment_imagej ALL DEPENDS ${SRG_IJ_JAR})
add_dependencies(srgsegment_imagej srgsegment_jar)  # the jar's own target: no second run of its rule
if(SRG_INSTALL)
  install(FILES ${SRG_IJ_JAR} DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
endif()

if(SRG_BUILD_TESTS AND NOT SRG_SANITIZE)
  # ImageJ for real: headless macros on the overlay and a marker-free failure, and
  # under a virtual display the ROI Manager path and the dialog, with -batch.
  set(_ij_test ${CMAKE_CURRENT_SOURCE_DIR}/imagej/test)
  add_custom_command(
    OUTPUT ${_ij_out}/test-classes.stamp
    COMMAND ${Java_JAVAC_EXECUTABLE} --release 11 -Xlint:all -Werror -encoding UTF-8
            -cp ${SRG_IJ_JAR_FILE}:${SRG_JAR}:${SRG_IJ_JAR} -d ${_ij_out}/test-classes
            ${_ij_test}/PluginCheck.java
    COMMAND ${CMAKE_COMMAND} -E touch ${_ij_out}/test-classes.stamp
    DEPENDS ${_ij_test}/PluginCheck.java ${SRG_JAR} ${SRG_IJ_JAR}
    COMMENT "Compiling the ImageJ plugin's tests")
  add_custom_target(srgsegment_imagej_tests ALL DEPENDS ${_ij_out}/test-classes.stamp)
  add_dependencies(srgsegment_imagej_tests srgsegment_jar srgsegment_imagej)
  find_program(SRG_XVFB_RUN xvfb-run)
  add_test(NAME imagej_plugin
    COMMAND ${CMAKE_COMMAND} -DJAVA=${Java_JAVA_EXECUTABLE} -DIJ=${SRG_IJ_JAR_FILE} -DPLUGINS=${_ij_out}/plugins
            -DPLUGIN_JAR=${SRG_IJ_JAR} -DLIB_JAR=${SRG_JAR} -DTEST_CLASSES=${_ij_out}/test-classes
            -DMACRO=${_ij_test}/seeds.ijm -DPHOTO=${CMAKE_CURRENT_SOURCE_DIR}/samples/coffee.png
            -DOUT=${_ij_out}/test-output -DXVFB_RUN=${SRG_XVFB_RUN} -DREADME=${CMAKE_CURRENT_SOURCE_DIR}/README.md
            -P ${_ij_test}/run_imagej_tests.cmake)
endif()
