/*
 * Draws the edit lines for one slot, lets the user pick one and pairs the pick with the summary
 * read beforehand; the selection works in screen rows throughout, and only the result is turned
 * into an index from 0.
 */
#include "screens/action_menu.hpp"

#include <string>

namespace varnhol {

std::optional<MenuChoice> run_action_menu(Grid& grid, Console& console,
                                          const std::string& save_directory, int save_slot,
                                          std::span<const std::string_view> menu_lines) {
  SaveFolder folder(save_directory);
  const Summary summary = summary_read(folder, save_slot);

  const SelectionRules rules = action_menu_selection(menu_lines.size());
  const int rows = static_cast<int>(menu_lines.size());
  for (int index = 0; index < rows; ++index) {
    const Position at = action_menu_position(first_menu_row + index);
    grid.place_cursor(at.row, at.column);
    grid.write_line(menu_lines[static_cast<std::size_t>(index)]);
  }
  write_hint_line(grid, rules.hint_form);
  const auto chosen =
      run_pointer_selection(grid, console, rules, action_menu_position, first_menu_row);
  // On q the menu lines stay on the grid; only a choice blanks them.
  if (!chosen) return std::nullopt;

  for (int index = 0; index < rows; ++index) {
    grid.place_cursor(first_menu_row + index, 1);
    grid.write(std::string(screen_columns - 1, ' '));
  }
  // The selection gives a screen row, so row 12 becomes index 2.
  return MenuChoice{*chosen - first_menu_row, summary};
}

}  // namespace varnhol
