# The UTF-8 and SGR code that the tests and the benchmark share; whichever of the two is built
# first defines it.
if(NOT TARGET varnhol_terminal_text)
  add_library(varnhol_terminal_text STATIC ${CMAKE_CURRENT_LIST_DIR}/terminal_text.cpp)
  target_include_directories(varnhol_terminal_text PUBLIC ${CMAKE_CURRENT_LIST_DIR})
endif()
