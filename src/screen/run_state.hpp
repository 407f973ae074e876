// The run's state: one plain record that the main loop keeps and hands to each screen. Screens
// only read it; each hands its choice back as its return value, and the main loop records it.
#pragma once

#include <cstdint>
#include <string>

#include "savefile/field_access.hpp"

namespace varnhol {

struct RunState {
  std::string save_directory;   // set once at start-up
  int save_slot = 0;            // the slot chosen in the slot overview
  int edit = 0;                 // the chosen edit, an index into the table of edits
  std::int16_t edit_value = 0;  // the value the editor starts from, made once from the summary
  SeenFile slot_file{};         // the file the action menu read, the only one written
};

}  // namespace varnhol
