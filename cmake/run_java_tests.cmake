# Runs the JUnit 5 suite in a JVM with JNI checking on. Fails on a failing test
# and on any JNI warning the VM prints. With LOG, keeps the launcher's output
# there, and its XML report in the folder LOG.reports.
separate_arguments(_jvm_args UNIX_COMMAND "${JVM_ARGS}")
set(_reports)
if(LOG)
  file(REMOVE_RECURSE ${LOG}.reports)
  set(_reports --reports-dir=${LOG}.reports)
endif()
execute_process(
  COMMAND ${JAVA} -Xcheck:jni -Djava.awt.headless=true -Dsrg.samples=${SAMPLES} ${_jvm_args}
          -jar ${JUNIT} --disable-banner --fail-if-no-tests --details=tree ${_reports}
          --class-path ${CLASSPATH} --scan-class-path
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}${err}")
if(LOG)
  file(WRITE ${LOG} "${out}${err}")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Java tests failed (exit ${rc})")
endif()
if("${out}${err}" MATCHES "WARNING in native method|FATAL ERROR in native method")
  message(FATAL_ERROR "the JVM reported a JNI problem")
endif()
