# The Java classes, compiled with javac, which also writes the JNI header that
# the native unit includes (so a signature mismatch fails the build). Needed
# whenever the JNI methods are built; the jar (cmake/Java.cmake) packs them.
set(SRG_JAVA_MAIN ${CMAKE_CURRENT_SOURCE_DIR}/java/src/main/java)
set(SRG_JAVA_OUT ${CMAKE_CURRENT_BINARY_DIR}/java)
file(GLOB_RECURSE SRG_JAVA_SOURCES CONFIGURE_DEPENDS ${SRG_JAVA_MAIN}/*.java)
# The jar's version, which the loader compares with the native library's.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/java/src/template/ux/kvo/segment/algorithm/Version.java.in
               ${SRG_JAVA_OUT}/generated/ux/kvo/segment/algorithm/Version.java @ONLY)
list(APPEND SRG_JAVA_SOURCES ${SRG_JAVA_OUT}/generated/ux/kvo/segment/algorithm/Version.java)
set(SRG_JNI_HEADER ${SRG_JAVA_OUT}/include/ux_kvo_segment_algorithm_SrgSegmenter.h)
set(SRG_JAVA_STAMP ${SRG_JAVA_OUT}/classes.stamp)

add_custom_command(
  OUTPUT ${SRG_JNI_HEADER} ${SRG_JAVA_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SRG_JAVA_OUT}/classes
  COMMAND ${Java_JAVAC_EXECUTABLE} --release 11 -Xlint:all -Werror -encoding UTF-8
          -d ${SRG_JAVA_OUT}/classes -h ${SRG_JAVA_OUT}/include ${SRG_JAVA_SOURCES}
  COMMAND ${CMAKE_COMMAND} -E touch ${SRG_JAVA_STAMP}
  DEPENDS ${SRG_JAVA_SOURCES}
  COMMENT "Compiling the Java classes and the JNI header")
target_sources(srgsegment PRIVATE ${SRG_JNI_HEADER})
target_include_directories(srgsegment PRIVATE ${SRG_JAVA_OUT}/include)

