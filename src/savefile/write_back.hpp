// The run's state, handed from screen to screen, and the write-back that ends every edit.
#pragma once

#include <cstdint>
#include <string>

#include "savefile/field_access.hpp"

namespace varnhol {

inline constexpr int difficulty_menu_row = 10;
inline constexpr int race_menu_row = 11;
inline constexpr int discovery_menu_row = 12;

struct RunState {
  std::string save_directory;  // set once at start-up
  int save_slot = 0;           // set by the slot overview
  int menu_row = difficulty_menu_row;
  std::int16_t edit_value = 0;   // set by the action menu, replaced by the editor
  std::int16_t stored_word = 0;  // the edited field's word exactly as the action menu read it
  SeenFile slot_file{};          // the file the action menu read, the only one written
};

// The offset of the word that a menu row edits: 10 for row 10, 2 for row 11, 14 for row 12.
int field_offset(int menu_row);

// The edit value an editor starts from: the stored word, or for the discovery change the
// adjusted research target.
std::int16_t start_value(int menu_row, std::int16_t stored_word);

// Writes the edit value into the chosen slot's field, if the slot file is still the one the action
// menu read. A value confirmed unchanged writes nothing and opens nothing: the file keeps its
// bytes, its length and its modification time, whatever another program wrote into it meanwhile.
void write_back(const RunState& state);

}  // namespace varnhol
