# The bundled photo and its markers as binary netpbm, so the C++ tests and the
# benchmark need no image library: ${SRG_SAMPLE_DATA}/coffee.ppm and coffee-markers.pgm.
# The conversion runs on Java; without it SRG_SAMPLE_DATA is empty and the tests
# on the photo and the benchmark are left out, with one line.
find_package(Java 11 QUIET COMPONENTS Runtime)
if(NOT Java_JAVA_EXECUTABLE)
  message(STATUS "No Java runtime: the C++ tests on the bundled photo and the benchmark are left out"
                 " (apt-get install default-jre-headless)")
  set(SRG_SAMPLE_DATA "")
  return()
endif()
set(SRG_SAMPLE_DATA ${CMAKE_BINARY_DIR}/sample-data)
set(_samples ${PROJECT_SOURCE_DIR}/samples)
set(_convert ${PROJECT_SOURCE_DIR}/support/PngToNetpbm.java)
add_custom_command(
  OUTPUT ${SRG_SAMPLE_DATA}/coffee.ppm ${SRG_SAMPLE_DATA}/coffee-markers.pgm
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SRG_SAMPLE_DATA}
  COMMAND ${Java_JAVA_EXECUTABLE} ${_convert} rgb ${_samples}/coffee.png ${SRG_SAMPLE_DATA}/coffee.ppm
  COMMAND ${Java_JAVA_EXECUTABLE} ${_convert} gray ${_samples}/coffee-markers.png ${SRG_SAMPLE_DATA}/coffee-markers.pgm
  DEPENDS ${_convert} ${_samples}/coffee.png ${_samples}/coffee-markers.png
  COMMENT "Converting the sample photo to netpbm")
add_custom_target(srg_sample_data DEPENDS ${SRG_SAMPLE_DATA}/coffee.ppm ${SRG_SAMPLE_DATA}/coffee-markers.pgm)
