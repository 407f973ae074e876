/*
 * Shows three edit choices and fills the run's state for the one taken. The slot's summary is read
 * once, before anything is drawn, and supplies both the word to edit and the identity of the file
 * it came from, which the write-back later relies on. Quitting leaves those fields as they were.
 */
#include "screen/action_menu.hpp"

#include <array>
#include <string>
#include <string_view>

#include "savefile/field_access.hpp"
#include "screen/pointer_selection.hpp"

namespace varnhol {

namespace {

constexpr int menu_column = 10;

constexpr std::array<std::string_view, 3> menu_lines{"  Change Difficulty Level", "  Change Race",
                                                     "  Change Discovery"};

std::int16_t stored_word_of(const Summary& summary, int menu_row) {
  switch (menu_row) {
    case difficulty_menu_row: return summary.difficulty_level;
    case race_menu_row: return summary.player_civilization;
    default: return summary.research_target;
  }
}

}  // namespace

std::optional<int> run_action_menu(Grid& grid, Keyboard& keyboard, RunState& state) {
  SaveFolder folder(state.save_directory);
  const Summary summary = summary_read(folder, state.save_slot);

  for (int row = difficulty_menu_row; row <= discovery_menu_row; ++row) {
    grid.place_cursor(row, menu_column);
    grid.write_line(menu_lines[static_cast<std::size_t>(row - difficulty_menu_row)]);
  }
  write_hint_line(grid, action_menu_selection.hint_form);
  state.menu_row = difficulty_menu_row;
  const auto chosen =
      run_pointer_selection(grid, keyboard, action_menu_selection, difficulty_menu_row);
  if (!chosen) return std::nullopt;

  // Blanks columns 1 to 79 of rows 10 to 12, where the menu stood.
  for (int row = difficulty_menu_row; row <= discovery_menu_row; ++row) {
    grid.place_cursor(row, 1);
    grid.write(std::string(screen_columns - 1, ' '));
  }
  state.menu_row = *chosen;
  state.stored_word = stored_word_of(summary, *chosen);
  state.slot_file = summary.file;
  // Needs the stored word set just above; for the discovery row the result is the adjusted target,
  // not that word.
  state.edit_value = start_value(*chosen, state.stored_word);
  return chosen;
}

}  // namespace varnhol
