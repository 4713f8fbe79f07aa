# Cross-build for Windows (i686) with Debian's mingw-w64 toolchain.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QVX_MINGW_TRIPLE i686-w64-mingw32)
# Doubles in SSE registers, not the x87's extended precision: the audio tone words and the
# sensor arithmetic must come out as on every other build.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
