# Fails when a layer includes what it may not (run with -DSOURCE_DIR=<repository>):
# - sim/, the simulated phone, is a peer of the library, not a copy of it: it uses the public
#   headers, the platform's line, the protocol-free utilities of src/core and its own files;
# - src/platform/ is the floor: it uses its own files and the core utilities, nothing above;
# - the rest of src/ never names the simulated phone, and all operating-system code (its
#   headers, its #if) stays in src/platform/.
set(phone_may "^(qvx/.*|platform/line\\.h|core/bytes\\.h|core/reset\\.h|sim/.*)$")
set(platform_may "^(platform/.*|core/bytes\\.h|core/reset\\.h)$")
# Outside the platform, <...> names only the standard library's headers (<cstdint>, <map>).
set(standard_header "^[a-z_0-9]+$")
set(os_macro "(_WIN32|_WIN64|__linux__|__unix__|__APPLE__|_MSC_VER|__MINGW32__)")

set(faults "")
macro(fault file what)
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
  list(APPEND faults "${shown}: ${what}")
endmacro()

file(GLOB_RECURSE sources ${SOURCE_DIR}/sim/*.cpp ${SOURCE_DIR}/sim/*.h
                          ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
foreach(file ${sources})
  string(FIND "${file}" "${SOURCE_DIR}/sim/" in_sim)
  string(FIND "${file}" "${SOURCE_DIR}/src/platform/" in_platform)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*$" "\\1;\\2" parts "${line}")
    list(GET parts 0 bracket)
    list(GET parts 1 name)
    if(bracket STREQUAL "\"")
      if(in_sim EQUAL 0 AND NOT name MATCHES "${phone_may}")
        fault(${file} "includes \"${name}\", which the simulated phone may not use")
      elseif(in_platform EQUAL 0 AND NOT name MATCHES "${platform_may}")
        fault(${file} "includes \"${name}\", which lies above the platform")
      elseif(NOT in_sim EQUAL 0 AND name MATCHES "^sim/")
        fault(${file} "includes \"${name}\": the library reaches the simulated phone only by port name")
      endif()
    elseif(NOT in_platform EQUAL 0 AND NOT name MATCHES "${standard_header}")
      fault(${file} "includes <${name}>, operating-system code outside src/platform")
    endif()
  endforeach()
  if(NOT in_platform EQUAL 0)
    file(STRINGS ${file} os_lines REGEX "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif).*${os_macro}")
    foreach(line ${os_lines})
      string(STRIP "${line}" line)
      fault(${file} "\"${line}\", operating-system code outside src/platform")
    endforeach()
  endif()
endforeach()

if(faults)
  list(LENGTH faults n)
  string(REPLACE ";" "\n  " listed "${faults}")
  message(FATAL_ERROR "${n} include(s) across the layers:\n  ${listed}")
endif()
