# Run by cpack on the package's staged files: the program loses the compilers' notes (.comment),
# as Debian strips its packages' programs; `strip` alone keeps them.
set(program "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/varnhol")
if(NOT EXISTS "${program}")
  message(FATAL_ERROR "The staged program is not at ${program}")
endif()
execute_process(COMMAND "${CPACK_VARNHOL_OBJCOPY}" --remove-section=.comment "${program}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objcopy --remove-section=.comment ${program} failed: ${status}")
endif()
