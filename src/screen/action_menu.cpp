#include "screen/action_menu.hpp"

#include <string>

#include "screen/pointer_selection.hpp"

namespace varnhol {

namespace {

constexpr int menu_column = 10;

}  // namespace

std::optional<MenuChoice> run_action_menu(Grid& grid, Console& console, const RunState& state,
                                          std::span<const std::string_view> menu_lines) {
  SaveFolder folder(state.save_directory);
  const Summary summary = summary_read(folder, state.save_slot);

  const int rows = static_cast<int>(menu_lines.size());
  for (int index = 0; index < rows; ++index) {
    grid.place_cursor(first_menu_row + index, menu_column);
    grid.write_line(menu_lines[static_cast<std::size_t>(index)]);
  }
  write_hint_line(grid, action_menu_selection.hint_form);
  SelectionRules rules = action_menu_selection;
  rules.highest = first_menu_row + rows - 1;
  const auto chosen = run_pointer_selection(grid, console, rules, first_menu_row);
  if (!chosen) return std::nullopt;

  for (int index = 0; index < rows; ++index) {
    grid.place_cursor(first_menu_row + index, 1);
    grid.write(std::string(screen_columns - 1, ' '));
  }
  return MenuChoice{*chosen - first_menu_row, summary};
}

}  // namespace varnhol
