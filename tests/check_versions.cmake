# The installed package states one version: the library's SONAME, the CMake
# package version file and the pkg-config file agree.
execute_process(COMMAND readelf -d ${LIB} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
string(REGEX MATCH "Library soname: \\[libsrgsegment\\.so\\.([0-9]+)\\]" _ "${dyn}")
set(soname_major "${CMAKE_MATCH_1}")
file(STRINGS ${PREFIX}/${LIBDIR}/pkgconfig/srgsegment.pc pc_version REGEX "^Version: ")
string(REPLACE "Version: " "" pc_version "${pc_version}")
set(PACKAGE_FIND_VERSION ${pc_version})
string(REGEX MATCH "^[0-9]+" PACKAGE_FIND_VERSION_MAJOR "${pc_version}")
include(${PREFIX}/${LIBDIR}/cmake/srgsegment/srgsegmentConfigVersion.cmake)
string(REGEX MATCH "^[0-9]+" package_major "${PACKAGE_VERSION}")
if(NOT soname_major OR NOT pc_version STREQUAL PACKAGE_VERSION OR NOT package_major STREQUAL soname_major
   OR NOT PACKAGE_VERSION_COMPATIBLE)
  message(FATAL_ERROR "versions disagree: SONAME .so.${soname_major}, pkg-config ${pc_version}, "
                      "CMake package ${PACKAGE_VERSION}")
endif()
message(STATUS "version ${PACKAGE_VERSION}, SONAME libsrgsegment.so.${soname_major}")
