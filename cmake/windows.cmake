# The Windows build (cross-compiled with cmake/mingw-w64.cmake): GoogleTest from the sources that
# Debian's googletest package ships, and the tests run under Wine.

if(VARNHOL_TESTS)
  set(VARNHOL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VARNHOL_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Our warning flags are for our own code.
  set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "")

  # Every Windows executable that CTest starts runs under Wine, in a prefix of the build's own.
  find_program(VARNHOL_WINE wine REQUIRED)
  set(VARNHOL_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${VARNHOL_WINEPREFIX} WINEDEBUG=-all ${VARNHOL_WINE})
endif()
