# Writes OUT, a source file that references every registration that the sources named in
# SOURCE_LIST (one a line) make at load time
# (QVX_SIM_SERVICE, QVX_SIM_PROFILE, QVX_LINE_SCHEME). Each program that uses the library's
# code compiles it itself, so the linker takes every registering file even from a static
# archive, and a registration whose file is missing from the build fails the link. It also
# lists what the sources register (services, profiles, line schemes, and the files that
# define reset hooks), so that a program can check at start-up that all of it did register.
set(declarations "")
set(references "")
set(service_names "")
set(profile_names "")
set(scheme_names "")
set(reset_hook_files "")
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
    elseif(line MATCHES "QVX_[A-Z_]+\\([A-Za-z_0-9]+, *(\"[^\"]*\")")
      if(kind STREQUAL "sim_profile")
        string(APPEND profile_names "    ${CMAKE_MATCH_1},\n")
      else()
        string(APPEND scheme_names "    ${CMAKE_MATCH_1},\n")
      endif()
    endif()
  endforeach()
  # Reset hooks carry no anchor; the file that defines one is what a program must have.
  file(STRINGS ${source} hooks REGEX "ResetHook [A-Za-z_0-9]+[({]")
  if(hooks)
    if(DEFINED SOURCE_ROOT)
      file(RELATIVE_PATH relative ${SOURCE_ROOT} ${source})
    else()
      set(relative ${source})
    endif()
    foreach(hook ${hooks})
      string(APPEND reset_hook_files "    \"${relative}\",\n")
    endforeach()
  endif()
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

// What the sources register, for the check that all of it did (sim/registrations.h).
extern const char *const sim_services[];
const char *const sim_services[] = {
${service_names}    nullptr,
};
extern const char *const sim_profiles[];
const char *const sim_profiles[] = {
${profile_names}    nullptr,
};
extern const char *const line_schemes[];
const char *const line_schemes[] = {
${scheme_names}    nullptr,
};
// One entry per reset hook, the defining file relative to the source tree.
extern const char *const reset_hook_files[];
const char *const reset_hook_files[] = {
${reset_hook_files}    nullptr,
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
