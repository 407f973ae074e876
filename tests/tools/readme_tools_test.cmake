# What the README's commands rely on beside the tests themselves, run as one test:
#   - the list of skipped tests made from a JUnit report names each with its reason, GoogleTest's
#     words of several lines and XML's escapes included;
#   - in a build that makes no package, the package target prints its refusal and fails.
# Run with -DSOURCE_DIR=... -DBINARY_DIR=...

execute_process(
  COMMAND ${CMAKE_COMMAND} -P ${SOURCE_DIR}/tools/skipped_tests.cmake
          ${SOURCE_DIR}/tests/tools/junit_report.xml
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE listed)
set(expected "Skipped tests (3), with the reason each gave:
  Mounts/Disk.Full/Tmpfs  # GetParam() = the test's own <tmpfs>
      mounting needs root: mount said \"Operation not permitted\" and nothing was mounted
  Locale.Latin1
      no reason given
  Slots.Disabled
      Disabled

")
if(NOT status EQUAL 0 OR NOT "${listed}" STREQUAL "${expected}")
  message(FATAL_ERROR "the skipped tests' list (status ${status}) is\n${listed}\nnot\n${expected}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -P ${SOURCE_DIR}/tools/skipped_tests.cmake
          ${SOURCE_DIR}/tests/tools/missing.xml
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE said)
if(status EQUAL 0 OR NOT said MATCHES "no JUnit report at")
  message(FATAL_ERROR "a missing report gave status ${status} and:\n${said}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target package
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(refusal "This build makes no package: the Debian package is built in a folder of its own, "
            "configured with -DVARNHOL_DEBIAN_PACKAGE=ON (see the README)")
string(CONCAT refusal ${refusal})
string(FIND "${out}${err}" "${refusal}" said)
if(status EQUAL 0 OR said EQUAL -1 OR "${out}${err}" MATCHES "Syntax error")
  message(FATAL_ERROR "the package target ended with ${status} and said:\n${out}${err}")
endif()
