# The Debian package (-DVARNHOL_DEBIAN_PACKAGE=ON): `cmake --build B --target package` makes
# varnhol_VERSION_ARCH.deb from the install rules (packaging/install.cmake), stripped.
#
# The program is built as Debian builds its packages: with the flags dpkg-buildflags gives, every
# hardening feature on (stack protector, fortified C library calls, full RELRO with immediate
# binding, PIE), and with the C++ runtime as the shared library that Debian's security updates
# mend. The dependencies are computed from the program's shared libraries by dpkg-shlibdeps
# (dpkg-dev), which CPack finds with `file`.
find_program(VARNHOL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VARNHOL_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "The Debian package needs dpkg-buildflags: apt-get install dpkg-dev file")
endif()
# CMake reads no CPPFLAGS, so the preprocessor's flags (-D_FORTIFY_SOURCE) join the compiler's.
# dpkg-buildflags maps the folder it runs in to "." in debug information: the source tree.
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${VARNHOL_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE varnhol_debian_${kind}
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed: ${status}")
  endif()
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${varnhol_debian_CPPFLAGS} ${varnhol_debian_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${varnhol_debian_LDFLAGS}")
message(STATUS "Debian flags: ${CMAKE_CXX_FLAGS} | ${CMAKE_EXE_LINKER_FLAGS}")

# The changelog, as Debian keeps it for a package made by the program's own authors: its newest
# entry is this version, dated with the source date (the names of days and months in English,
# whatever the build's locale).
set(varnhol_weekdays Sun Mon Tue Wed Thu Fri Sat)
set(varnhol_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
string(TIMESTAMP varnhol_weekday "%w" UTC)
string(TIMESTAMP varnhol_month "%m" UTC)
string(REGEX REPLACE "^0" "" varnhol_month "${varnhol_month}")
math(EXPR varnhol_month "${varnhol_month} - 1")
list(GET varnhol_weekdays ${varnhol_weekday} varnhol_weekday)
list(GET varnhol_months ${varnhol_month} varnhol_month)
string(TIMESTAMP VARNHOL_CHANGELOG_DATE "${varnhol_weekday}, %d ${varnhol_month} %Y %H:%M:%S +0000"
       UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
find_program(VARNHOL_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${VARNHOL_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(varnhol_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
include(GNUInstallDirs)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnhol)
set(CPACK_PACKAGE_VENDOR "The Varnhol developers")
set(CPACK_PACKAGE_CONTACT "The Varnhol developers <dev@varnhol.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "edit Civilization saved games in place")
# Lines of at most 80 characters, as dpkg shows them.
set(CPACK_PACKAGE_DESCRIPTION
    "A full-screen terminal program that changes the difficulty level, the race\n\
or the technology being discovered of a saved game of the DOS game\n\
Civilization, writing one 16-bit word into the save file in place.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A tool for a game's files, not a game: it installs nothing into /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Folders as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_VARNHOL_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_VARNHOL_SOURCE_DATE ${VARNHOL_SOURCE_DATE})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_stage.cmake)
include(CPack)
