# The jar of the classes (cmake/JavaClasses.cmake), carrying the shared object.
find_package(Java 11 REQUIRED COMPONENTS Development)

# The jar under its versioned name, with a manifest (main class, module name,
# version) and its Maven pom inside; an unversioned link beside it for scripts.
set(SRG_JAR_NAME srgsegment-${PROJECT_VERSION})
set(SRG_JAR ${CMAKE_CURRENT_BINARY_DIR}/${SRG_JAR_NAME}.jar)
set(SRG_JAR_STAGE ${SRG_JAVA_OUT}/jar)
set(SRG_POM ${CMAKE_CURRENT_BINARY_DIR}/${SRG_JAR_NAME}.pom)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/java/src/template/MANIFEST.MF.in ${SRG_JAVA_OUT}/MANIFEST.MF @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/java/src/template/pom.xml.in ${SRG_POM} @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/java/src/template/pom.properties.in ${SRG_JAVA_OUT}/pom.properties @ONLY)
set(_maven ${SRG_JAR_STAGE}/META-INF/maven/ux.kvo/srgsegment)
add_custom_command(
  OUTPUT ${SRG_JAR}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SRG_JAR_STAGE}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${SRG_JAVA_OUT}/classes ${SRG_JAR_STAGE}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:srgsegment>
          ${SRG_JAR_STAGE}/ux/kvo/segment/algorithm/native/linux-x86_64/libsrgsegment.so
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_maven}
  COMMAND ${CMAKE_COMMAND} -E copy ${SRG_POM} ${_maven}/pom.xml
  COMMAND ${CMAKE_COMMAND} -E copy ${SRG_JAVA_OUT}/pom.properties ${_maven}/pom.properties
  COMMAND ${Java_JAR_EXECUTABLE} --create --file ${SRG_JAR} --manifest ${SRG_JAVA_OUT}/MANIFEST.MF -C ${SRG_JAR_STAGE} .
  COMMAND ${CMAKE_COMMAND} -E create_symlink ${SRG_JAR_NAME}.jar ${CMAKE_CURRENT_BINARY_DIR}/srgsegment.jar
  DEPENDS ${SRG_JAVA_STAMP} srgsegment ${SRG_JAVA_OUT}/MANIFEST.MF ${SRG_POM}
  COMMENT "Packing ${SRG_JAR_NAME}.jar")

# Sources and Javadoc jars beside it. Javadoc is checked in full: any warning fails.
find_program(SRG_JAVADOC javadoc HINTS ${Java_JAVAC_EXECUTABLE}/.. REQUIRED)
set(SRG_SOURCES_JAR ${CMAKE_CURRENT_BINARY_DIR}/${SRG_JAR_NAME}-sources.jar)
set(SRG_JAVADOC_JAR ${CMAKE_CURRENT_BINARY_DIR}/${SRG_JAR_NAME}-javadoc.jar)
add_custom_command(
  OUTPUT ${SRG_SOURCES_JAR}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SRG_JAVA_OUT}/sources
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${SRG_JAVA_MAIN} ${SRG_JAVA_OUT}/sources
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${SRG_JAVA_OUT}/generated ${SRG_JAVA_OUT}/sources
  COMMAND ${Java_JAR_EXECUTABLE} --create --file ${SRG_SOURCES_JAR} -C ${SRG_JAVA_OUT}/sources .
  DEPENDS ${SRG_JAVA_SOURCES}
  COMMENT "Packing ${SRG_JAR_NAME}-sources.jar")
add_custom_command(
  OUTPUT ${SRG_JAVADOC_JAR}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SRG_JAVA_OUT}/javadoc
  COMMAND ${SRG_JAVADOC} -quiet -Xdoclint:all -Werror --release 11 -encoding UTF-8 -d ${SRG_JAVA_OUT}/javadoc
          -windowtitle "srgsegment ${PROJECT_VERSION}" ${SRG_JAVA_SOURCES}
  COMMAND ${Java_JAR_EXECUTABLE} --create --file ${SRG_JAVADOC_JAR} -C ${SRG_JAVA_OUT}/javadoc .
  DEPENDS ${SRG_JAVA_SOURCES}
  COMMENT "Checking the Javadoc and packing ${SRG_JAR_NAME}-javadoc.jar")
add_custom_target(srgsegment_jar ALL DEPENDS ${SRG_JAR} ${SRG_SOURCES_JAR} ${SRG_JAVADOC_JAR})

if(SRG_BUILD_TESTS)
  set(SRG_JUNIT_JAR /usr/share/java/junit-platform-console-standalone.jar CACHE FILEPATH
      "JUnit 5 console launcher (Debian package junit5)")
  if(NOT EXISTS "${SRG_JUNIT_JAR}")
    message(STATUS "JUnit 5 not found at ${SRG_JUNIT_JAR}: the Java tests are left out (apt-get install junit5)")
  endif()
endif()
if(SRG_BUILD_TESTS AND EXISTS "${SRG_JUNIT_JAR}")
  file(GLOB_RECURSE SRG_JAVA_TESTS CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/java/src/test/java/*.java)
  set(SRG_JAVA_TEST_STAMP ${SRG_JAVA_OUT}/test-classes.stamp)
  add_custom_command(
    OUTPUT ${SRG_JAVA_TEST_STAMP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${SRG_JAVA_OUT}/test-classes
    COMMAND ${Java_JAVAC_EXECUTABLE} --release 11 -Xlint:all -Werror -encoding UTF-8
            -cp ${SRG_JAR}:${SRG_JUNIT_JAR} -d ${SRG_JAVA_OUT}/test-classes ${SRG_JAVA_TESTS}
    COMMAND ${CMAKE_COMMAND} -E touch ${SRG_JAVA_TEST_STAMP}
    DEPENDS ${SRG_JAVA_TESTS} ${SRG_JAR}
    COMMENT "Compiling the Java tests")
  add_custom_target(srgsegment_java_tests ALL DEPENDS ${SRG_JAVA_TEST_STAMP})
  # The jar is made by its own target: depending on that target, and not only on
  # the file, keeps Makefiles from running its rule twice at once.
  add_dependencies(srgsegment_java_tests srgsegment_jar)

  # The loader's tests start JVMs of their own on the jar, and load this library
  # of another version to see it refused.
  add_library(srg_other_version SHARED tests/other_version.cpp)
  target_include_directories(srg_other_version PRIVATE ${SRG_JNI_INCLUDE_DIR} ${SRG_JNI_MD_INCLUDE_DIR})
  srg_target_flags(srg_other_version)
  add_dependencies(srgsegment_java_tests srg_other_version)
  set(_props "-Dsrg.jar=${SRG_JAR} -Dsrg.otherVersion=$<TARGET_FILE:srg_other_version>")

  set(_run -DJAVA=${Java_JAVA_EXECUTABLE} -DJUNIT=${SRG_JUNIT_JAR}
      -DCLASSPATH=${SRG_JAR}:${SRG_JAVA_OUT}/test-classes
      -DSAMPLES=${CMAKE_CURRENT_SOURCE_DIR}/samples)
  # With the build's library named by the loader's property.
  add_test(NAME java_tests_named_library
           COMMAND ${CMAKE_COMMAND} ${_run}
                   "-DJVM_ARGS=-Dux.kvo.segment.library=$<TARGET_FILE:srgsegment> ${_props}"
                   -DLOG=${CMAKE_BINARY_DIR}/java-named-library.log
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/run_java_tests.cmake)
  if(SRG_SANITIZE)
    # A smoke run in a JVM with the sanitizer runtime loaded first. HotSpot handles
    # SIGSEGV itself on purpose, so the sanitizer must leave that signal alone; the
    # JVM's own allocations are not checked for leaks.
    # libstdc++ is preloaded after it, so the sanitizer's interceptor of C++ throws finds
    # the real one (the JVM itself loads no libstdc++ before the library).
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE _asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                    OUTPUT_VARIABLE _stdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
    set_tests_properties(java_tests_named_library PROPERTIES ENVIRONMENT
      "LD_PRELOAD=${_asan}:${_stdcxx};ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:abort_on_error=1")
  else()
    # From the jar alone: the bundled library is extracted and loaded.
    add_test(NAME java_tests_bundled_library
             COMMAND ${CMAKE_COMMAND} ${_run} "-DJVM_ARGS=${_props}" -DLOG=${CMAKE_BINARY_DIR}/java-bundled-library.log
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/run_java_tests.cmake)
  endif()
endif()

if(SRG_INSTALL)
  install(FILES ${SRG_JAR} ${SRG_SOURCES_JAR} ${SRG_JAVADOC_JAR} ${SRG_POM} DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/srgsegment.jar DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
endif()
