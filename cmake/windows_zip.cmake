# Makes the Windows ZIP from the install rules; run by the Windows build's `package` target:
#   cmake -DBUILD=DIR -DZIP=FILE -DZIP_PROGRAM=zip -DSOURCE_DATE=SECONDS -P windows_zip.cmake
# The same install gives the same bytes wherever and whenever it is zipped: the entries in byte
# order of their names, each dated with the source date in UTC, with fixed permissions and
# without the owner's user and group numbers (zip -X).
foreach(input BUILD ZIP ZIP_PROGRAM SOURCE_DATE)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "windows_zip.cmake needs -D${input}=...")
  endif()
endforeach()

set(stage ${BUILD}/zip-stage)
file(REMOVE_RECURSE ${stage})
# strip stamps the program anew: with the source date, as the linker did.
set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage} --strip
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The install into ${stage} failed: ${status}")
endif()

file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${stage} ${stage}/*)
list(SORT entries)
foreach(entry ${entries})
  if(IS_DIRECTORY ${stage}/${entry} OR entry MATCHES "\\.exe$")
    file(CHMOD ${stage}/${entry} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${stage}/${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
execute_process(COMMAND touch -d @${SOURCE_DATE} ${entries} WORKING_DIRECTORY ${stage}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Dating the ZIP's files failed: ${status}")
endif()

# A ZIP holds local times: those of UTC, whatever the build machine's zone.
set(ENV{TZ} UTC)
file(REMOVE ${ZIP})
execute_process(COMMAND ${ZIP_PROGRAM} -q -X ${ZIP} ${entries} WORKING_DIRECTORY ${stage}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${ZIP})
  message(FATAL_ERROR "zip failed: ${status}")
endif()
message(STATUS "The Windows ZIP: ${ZIP}")
