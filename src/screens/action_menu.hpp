// The action menu: one line per edit under the slot overview, from row 10 down. It reads the
// chosen slot's summary again, so that the edit starts from what the file holds now.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "savefile/field_access.hpp"
#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/pointer_selection.hpp"

namespace varnhol {

inline constexpr int first_menu_row = 10;

// The menu's selection over `line_count` lines: the index is the screen row, from row 10 down to
// the last line's, so that the number of lines is said once, by whoever hands them in.
constexpr SelectionRules action_menu_selection(std::size_t line_count) {
  return {.lowest = first_menu_row,
          .highest = first_menu_row + static_cast<int>(line_count) - 1,
          .end_rule = EndRule::Stop,
          .marker_style = MarkerStyle::Pointer,
          .marker_before_first_key = true,
          .hint_form = HintForm::Item};
}

// The pointer of the line on `row` stands over the first of its two leading blanks, in column 10.
constexpr Position action_menu_position(int row) { return {row, 10}; }

struct MenuChoice {
  int index;        // of the chosen line, 0 for the line on row 10
  Summary summary;  // of the chosen slot, as read when the menu was drawn
};

// Reads the summary of `save_slot`, shows `menu_lines` at rows 10, 11, ... and runs their
// selection. Gives the chosen line and the summary it read, or nothing when the user pressed q.
std::optional<MenuChoice> run_action_menu(Grid& grid, Console& console,
                                          const std::string& save_directory, int save_slot,
                                          std::span<const std::string_view> menu_lines);

}  // namespace varnhol
