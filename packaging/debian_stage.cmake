# Run by cpack on the package's staged files, before it packs them. The program loses the
# compilers' notes (.comment), as Debian strips its packages' programs (`strip` alone keeps them),
# and every file and folder is dated with the source date, however old or new the build's files.
set(program "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/varnhol")
if(NOT EXISTS "${program}")
  message(FATAL_ERROR "The staged program is not at ${program}")
endif()
execute_process(COMMAND "${CPACK_VARNHOL_OBJCOPY}" --remove-section=.comment "${program}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objcopy --remove-section=.comment ${program} failed: ${status}")
endif()

file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
execute_process(COMMAND touch -h -d "@${CPACK_VARNHOL_SOURCE_DATE}" ${entries}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Dating the package's files failed: ${status}")
endif()
