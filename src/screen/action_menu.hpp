// The action menu: one line per edit under the slot overview, from row 10 down. It reads the
// chosen slot's summary again, so that the edit starts from what the file holds now.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "savefile/field_access.hpp"
#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/run_state.hpp"

namespace varnhol {

inline constexpr int first_menu_row = 10;

struct MenuChoice {
  int index;        // of the chosen line, 0 for the line on row 10
  Summary summary;  // of state.save_slot, as read when the menu was drawn
};

// Shows `menu_lines` at rows 10, 11, ... and runs their selection. Gives the chosen line and the
// summary it read, or nothing when the user pressed q.
std::optional<MenuChoice> run_action_menu(Grid& grid, Console& console, const RunState& state,
                                          std::span<const std::string_view> menu_lines);

}  // namespace varnhol
