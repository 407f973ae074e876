# Two builds of one commit give the same bytes, in whatever folder and at whatever time they run:
# every date that the build writes is the source date, and no path of the build machine reaches
# what the compiler writes.
#
# The source date (VARNHOL_SOURCE_DATE, seconds since 1970) is SOURCE_DATE_EPOCH when the
# environment sets it, else the time of the last commit: from git in a clone, from
# packaging/source-date in an archive that `git archive` made (which writes the commit's time
# there), else the time of this configuring, which is then said.

set(varnhol_source_date_file ${PROJECT_SOURCE_DIR}/packaging/source-date)
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(VARNHOL_SOURCE_DATE "$ENV{SOURCE_DATE_EPOCH}")
  set(varnhol_source_date_from "SOURCE_DATE_EPOCH")
else()
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE VARNHOL_SOURCE_DATE
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A new commit changes the date: configure again then.
    execute_process(
      COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE varnhol_git_dir
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(EXISTS "${varnhol_git_dir}/logs/HEAD")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${varnhol_git_dir}/logs/HEAD")
    endif()
    set(varnhol_source_date_from "the last commit")
  endif()
  if(NOT VARNHOL_SOURCE_DATE MATCHES "^[0-9]+$" AND EXISTS ${varnhol_source_date_file})
    file(STRINGS ${varnhol_source_date_file} VARNHOL_SOURCE_DATE LIMIT_COUNT 1)
    set(varnhol_source_date_from "packaging/source-date")
  endif()
  if(NOT VARNHOL_SOURCE_DATE MATCHES "^[0-9]+$")
    string(TIMESTAMP VARNHOL_SOURCE_DATE "%s" UTC)
    set(varnhol_source_date_from "the clock: neither git nor an archive's date names a commit")
  endif()
endif()
if(NOT VARNHOL_SOURCE_DATE MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds since 1970, "
                      "not \"${VARNHOL_SOURCE_DATE}\"")
endif()
message(STATUS "Source date: ${VARNHOL_SOURCE_DATE}, from ${varnhol_source_date_from}")

# string(TIMESTAMP) gives the source date from here on, and the dates the manual page shows.
set(ENV{SOURCE_DATE_EPOCH} ${VARNHOL_SOURCE_DATE})
string(TIMESTAMP VARNHOL_SOURCE_DAY "%Y-%m-%d" UTC)

# No folder of the build machine in the objects (debug information, __FILE__): the source tree
# reads as ".", the build tree as "build". The later map is tried first, so the build tree, which
# may lie inside the source tree, comes last.
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
                    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")

# The linker stamps a Windows program with SOURCE_DATE_EPOCH where it would take the clock.
if(WIN32)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VARNHOL_SOURCE_DATE})
endif()

# CPack dates every file of a package with SOURCE_DATE_EPOCH; it reads the environment of its own
# run, which this sets.
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_source_date.cmake.in
               ${PROJECT_BINARY_DIR}/cpack_source_date.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_source_date.cmake)
