# What the Windows ZIP holds: varnhol.exe, the README and the manual as plain text.
find_program(VARNHOL_GROFF groff REQUIRED)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/varnhol.txt
  COMMAND ${VARNHOL_GROFF} -t -man -Tascii -P-cbou ${PROJECT_SOURCE_DIR}/varnhol.1
          > ${PROJECT_BINARY_DIR}/varnhol.txt
  DEPENDS ${PROJECT_SOURCE_DIR}/varnhol.1
  COMMENT "Writing the manual as plain text")
add_custom_target(varnhol_manual_text ALL DEPENDS ${PROJECT_BINARY_DIR}/varnhol.txt)

install(TARGETS varnhol RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
install(FILES ${PROJECT_BINARY_DIR}/varnhol.txt DESTINATION .)
include(CPack)
