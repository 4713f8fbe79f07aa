# The generated file that ties every load-time registration into each program using the
# library's code (see gen_registrations.cmake). Consumers of qvx_core compile it through the
# target's interface; the shared library, which takes qvx_core's objects, adds it itself.
set(QVX_REGISTRATIONS_SOURCE ${PROJECT_BINARY_DIR}/generated/registrations.cpp)
set(qvx_registering_list ${PROJECT_BINARY_DIR}/generated/registering_sources.txt)
string(REPLACE ";" "\n" qvx_registering_lines "${QVX_CORE_SOURCES}")
file(CONFIGURE OUTPUT ${qvx_registering_list} CONTENT "${qvx_registering_lines}\n")
add_custom_command(
  OUTPUT ${QVX_REGISTRATIONS_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DOUT=${QVX_REGISTRATIONS_SOURCE} -DSOURCE_LIST=${qvx_registering_list}
          -DSOURCE_ROOT=${PROJECT_SOURCE_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/gen_registrations.cmake
  DEPENDS ${QVX_CORE_SOURCES} ${qvx_registering_list} ${PROJECT_SOURCE_DIR}/cmake/gen_registrations.cmake
  COMMENT "Collecting the load-time registrations"
  VERBATIM)
target_sources(qvx_core INTERFACE ${QVX_REGISTRATIONS_SOURCE})
