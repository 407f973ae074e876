# The Debian package: `cmake --build build --target package` makes varnhol_VERSION_ARCH.deb from
# the install rules (the program, its manual page, README and copyright), stripped. Its
# dependencies are computed from the program's shared libraries by dpkg-shlibdeps (dpkg-dev), which
# CPack finds with `file`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnhol)
set(CPACK_PACKAGE_VENDOR "The Varnhol developers")
set(CPACK_PACKAGE_CONTACT "The Varnhol developers <dev@varnhol.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "edit Civilization saved games in place")
set(CPACK_PACKAGE_DESCRIPTION
    "A full-screen terminal program that changes the difficulty level, the race or the\n\
technology being discovered of a saved game of the DOS game Civilization, writing one\n\
16-bit word into the save file in place.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
