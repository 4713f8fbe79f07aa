# Windows programs of a cross-build run under wine: CTest starts every test through the
# launcher made here (CMAKE_CROSSCOMPILING_EMULATOR), with its own prefix in the build tree.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QVX_WINEARCH win64)
  find_program(QVX_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(QVX_WINE NAMES wine64)
else()
  set(QVX_WINEARCH win32)
  # Debian's 32-bit loader (package wine32, i386); the wine script would pick it too.
  find_program(QVX_WINE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
endif()

if(QVX_WINE)
  # The server the loader itself would start: the one beside it.
  get_filename_component(wine_directory ${QVX_WINE} DIRECTORY)
  find_program(QVX_WINESERVER NAMES wineserver PATHS ${wine_directory} NO_DEFAULT_PATH)
  find_program(QVX_WINESERVER NAMES wineserver REQUIRED)
  set(QVX_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.in ${PROJECT_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
  message(STATUS "Windows programs run under ${QVX_WINE} (${QVX_WINEARCH})")
else()
  message(STATUS "No wine for ${QVX_WINEARCH}: the Windows tests are built but not registered")
endif()
