# The Python package for the test suite: the extension module linked to this
# build's shared library, beside the package's pure-Python files, in
# ${SRG_PYTHON_DIR}/srgsegment. Debian's interpreter unless Python_EXECUTABLE or
# the environment's SRG_PYTHON names another: the python3 first on a PATH may be
# one without numpy.
if(NOT Python_EXECUTABLE AND DEFINED ENV{SRG_PYTHON})
  set(Python_EXECUTABLE $ENV{SRG_PYTHON})
elseif(NOT Python_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python 3.9 QUIET COMPONENTS Interpreter Development.Module)
if(Python_FOUND)
  find_package(pybind11 2.10 CONFIG QUIET)
endif()
if(NOT Python_FOUND OR NOT pybind11_FOUND)
  message(STATUS "Python headers or pybind11 not found: the Python package is left out"
                 " (apt-get install python3-dev pybind11-dev python3-numpy)")
  set(SRG_BUILD_PYTHON OFF)
  return()
endif()

set(SRG_PYTHON_DIR ${CMAKE_BINARY_DIR}/python)
# NO_EXTRAS: no link-time optimisation, which would only add a linker warning here.
pybind11_add_module(srgsegment_python MODULE NO_EXTRAS python/src/core.cpp)
target_link_libraries(srgsegment_python PRIVATE srgsegment::srgsegment)
srg_target_flags(srgsegment_python)
set_target_properties(srgsegment_python PROPERTIES
  OUTPUT_NAME _core
  LIBRARY_OUTPUT_DIRECTORY ${SRG_PYTHON_DIR}/srgsegment)
file(GLOB _srg_python_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/srgsegment/*.py)
set(_copied)
foreach(_file IN LISTS _srg_python_sources)
  get_filename_component(_name ${_file} NAME)
  add_custom_command(OUTPUT ${SRG_PYTHON_DIR}/srgsegment/${_name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_file} ${SRG_PYTHON_DIR}/srgsegment/${_name}
    DEPENDS ${_file})
  list(APPEND _copied ${SRG_PYTHON_DIR}/srgsegment/${_name})
endforeach()
add_custom_target(srgsegment_python_files ALL DEPENDS ${_copied})
add_dependencies(srgsegment_python srgsegment_python_files)
