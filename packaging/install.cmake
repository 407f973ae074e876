# What the install puts on a POSIX system, under the prefix: the program, its manual page (the
# version and the source date filled in, compressed as man expects it), the README and the
# copyright file, which holds the licence.
include(GNUInstallDirs)
find_program(VARNHOL_GZIP gzip REQUIRED)

configure_file(${PROJECT_SOURCE_DIR}/varnhol.1 ${PROJECT_BINARY_DIR}/varnhol.1 @ONLY)
# -n: no name or time stamp in the archive, so that it is the same on every build.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/varnhol.1.gz
  COMMAND ${VARNHOL_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/varnhol.1 > ${PROJECT_BINARY_DIR}/varnhol.1.gz
  DEPENDS ${PROJECT_BINARY_DIR}/varnhol.1
  COMMENT "Compressing the manual page")
add_custom_target(varnhol_manual ALL DEPENDS ${PROJECT_BINARY_DIR}/varnhol.1.gz)

install(TARGETS varnhol RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/varnhol.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
