/*
 * Maps the chosen menu row to its word's offset and starting value, and writes the edited value to
 * the slot file only when it differs from that starting value.
 */
#include "savefile/write_back.hpp"

#include "savefile/field_access.hpp"
#include "shell/failure.hpp"

namespace varnhol {

int field_offset(int menu_row) {
  switch (menu_row) {
    case difficulty_menu_row: return difficulty_level_offset;
    case race_menu_row: return player_civilization_offset;
    case discovery_menu_row: return research_target_offset;
    default: throw Failure(FailureKind::SubscriptOutOfRange);
  }
}

std::int16_t start_value(int menu_row, std::int16_t stored_word) {
  if (menu_row == discovery_menu_row) {
    return static_cast<std::int16_t>(adjusted_research_target(stored_word));
  }
  return stored_word;
}

// The comparison is with the start value, not the stored word: an untouched discovery edit holds
// the adjusted target, which may differ from the word in the file.
void write_back(const RunState& state) {
  // Decided here, where every edit ends, so that no editor has to know it.
  if (state.edit_value == start_value(state.menu_row, state.stored_word)) return;
  SaveFolder folder(state.save_directory);
  field_write(folder, state.save_slot, state.slot_file, field_offset(state.menu_row),
              state.edit_value);
}

}  // namespace varnhol
