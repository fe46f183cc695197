# Compiles every installed header on its own, with strict warnings as errors:
# each must include what it uses and be clean for users who build that way.
file(GLOB_RECURSE headers RELATIVE ${PREFIX}/include/srgsegment ${PREFIX}/include/*.h)
file(GLOB _generic LIST_DIRECTORIES true ${PREFIX}/include/*)
list(REMOVE_ITEM _generic ${PREFIX}/include/srgsegment)
if(_generic)
  message(FATAL_ERROR "installed outside include/srgsegment: ${_generic}")
endif()
if(NOT headers)
  message(FATAL_ERROR "no headers installed under ${PREFIX}/include/srgsegment")
endif()
set(failed 0)
foreach(h IN LISTS headers)
  file(WRITE ${WORK}/check_header.cpp "#include \"${h}\"\n")
  execute_process(
    COMMAND ${CXX} -std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror
            -I${PREFIX}/include/srgsegment ${WORK}/check_header.cpp
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message("${h}:\n${out}${err}")
    math(EXPR failed "${failed} + 1")
  endif()
endforeach()
list(LENGTH headers count)
if(failed)
  message(FATAL_ERROR "${failed} of ${count} installed headers do not compile cleanly on their own")
endif()
message(STATUS "${count} installed headers compile cleanly on their own")
