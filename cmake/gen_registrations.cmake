# Writes OUT, a source file that references every registration that the sources named in
# SOURCE_LIST (one a line) make at load time
# (QVX_SIM_SERVICE, QVX_SIM_PROFILE, QVX_LINE_SCHEME). Each program that uses the library's
# code compiles it itself, so the linker takes every registering file even from a static
# archive, and a registration whose file is missing from the build fails the link.
set(declarations "")
set(references "")
set(service_names "")
file(STRINGS ${SOURCE_LIST} SOURCES)
list(SORT SOURCES)
foreach(source ${SOURCES})
  file(STRINGS ${source} lines REGEX "^[ \t]*QVX_(SIM_SERVICE|SIM_PROFILE|LINE_SCHEME)\\(")
  foreach(line ${lines})
    string(REGEX MATCH "QVX_([A-Z_]+)\\(([A-Za-z_0-9]+)" found "${line}")
    string(TOLOWER "${CMAKE_MATCH_1}" kind)
    set(anchor "qvx_registered_${kind}_${CMAKE_MATCH_2}")
    string(APPEND declarations "extern const char ${anchor};\n")
    string(APPEND references "    &${anchor},\n")
    if(kind STREQUAL "sim_service")
      string(APPEND service_names "    \"${CMAKE_MATCH_2}\",\n")
    endif()
  endforeach()
endforeach()

set(content "// Made by the build (cmake/gen_registrations.cmake) from the sources' registrations.
extern \"C\" {
${declarations}}

namespace qvx::registrations {

// One reference to each registration, so that the linker takes every file that makes one.
extern const char *const anchors[];
const char *const anchors[] = {
${references}    nullptr,
};

// The names the simulated phone's services register under, for the check that they all did.
extern const char *const sim_services[];
const char *const sim_services[] = {
${service_names}    nullptr,
};

} // namespace qvx::registrations
")
# Rewritten only when it changes, so that an edit elsewhere recompiles nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUT} "${content}")
endif()
