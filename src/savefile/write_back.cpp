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

void write_back(const RunState& state) {
  const bool unchanged = state.edit_value == start_value(state.menu_row, state.stored_word);
  const std::int16_t value = unchanged ? state.stored_word : state.edit_value;
  field_write(state.save_directory, state.save_slot, field_offset(state.menu_row), value);
}

}  // namespace varnhol
