# The Windows ZIP (`cmake --build B --target package`): one folder, varnhol-VERSION, that holds
# varnhol.exe, a README.txt written for a Windows player and LICENSE.txt (both with Windows line
# ends), and the demo saves in demo-saves\, so that a player can try the program without the game.
set(varnhol_zip_folder ${PROJECT_NAME}-${PROJECT_VERSION})
set(varnhol_zip_files ${PROJECT_BINARY_DIR}/zip)

configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${varnhol_zip_files}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${varnhol_zip_files}/LICENSE.txt @ONLY
               NEWLINE_STYLE CRLF)

# The demo saves come from the demo tool built for the build machine: the Windows one would need
# Wine to run. The tool's output is the same bytes on every platform.
find_program(VARNHOL_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
set(varnhol_host_demo_tool ${PROJECT_BINARY_DIR}/host/make-demo-saves)
set(varnhol_demo_tool_sources ${PROJECT_SOURCE_DIR}/tools/make_demo_saves.cpp
                              ${PROJECT_SOURCE_DIR}/tools/demo_saves.cpp)
add_custom_command(
  OUTPUT ${varnhol_host_demo_tool}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/host
  COMMAND ${VARNHOL_HOST_CXX} -std=c++20 -O2 -o ${varnhol_host_demo_tool}
          ${varnhol_demo_tool_sources}
  DEPENDS ${varnhol_demo_tool_sources} ${PROJECT_SOURCE_DIR}/tools/demo_saves.hpp
  COMMENT "Building the demo saves' tool for this machine")
set(varnhol_demo_saves)
foreach(slot 0 1 2 3)
  list(APPEND varnhol_demo_saves ${varnhol_zip_files}/demo-saves/CIVIL${slot}.SVE)
endforeach()
add_custom_command(
  OUTPUT ${varnhol_demo_saves}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${varnhol_zip_files}/demo-saves
  COMMAND ${varnhol_host_demo_tool} ${varnhol_zip_files}/demo-saves
  DEPENDS ${varnhol_host_demo_tool}
  COMMENT "Writing the demo saves for the ZIP")
add_custom_target(varnhol_zip_demo_saves ALL DEPENDS ${varnhol_demo_saves})

install(TARGETS varnhol RUNTIME DESTINATION ${varnhol_zip_folder})
install(FILES ${varnhol_zip_files}/README.txt ${varnhol_zip_files}/LICENSE.txt
        DESTINATION ${varnhol_zip_folder})
install(FILES ${varnhol_demo_saves} DESTINATION ${varnhol_zip_folder}/demo-saves)

# The ZIP is made by a script of its own rather than by CPack, whose ZIP holds the files in the
# order the folder lists them and the builder's user and group numbers.
find_program(VARNHOL_ZIP zip)
if(NOT VARNHOL_ZIP)
  message(FATAL_ERROR "The Windows ZIP needs zip: apt-get install zip")
endif()
set(VARNHOL_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64.zip)
add_custom_target(package
  COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DZIP=${VARNHOL_WINDOWS_ZIP}
          -DZIP_PROGRAM=${VARNHOL_ZIP} -DSOURCE_DATE=${VARNHOL_SOURCE_DATE}
          -P ${PROJECT_SOURCE_DIR}/cmake/windows_zip.cmake
  COMMENT "Making the Windows ZIP"
  VERBATIM)
add_dependencies(package varnhol varnhol_zip_demo_saves)
