// The action menu: three lines under the slot overview, one per edit. It reads the chosen slot's
// summary again and sets the edit state; the main loop then starts the chosen row's editor.
#pragma once

#include <optional>

#include "savefile/write_back.hpp"
#include "screen/grid.hpp"
#include "screen/keyboard.hpp"

namespace varnhol {

// Sets state.menu_row, state.stored_word, state.slot_file (which file was read) and
// state.edit_value and gives the chosen menu row
// (10, 11 or 12), or nothing when the user pressed q.
std::optional<int> run_action_menu(Grid& grid, Keyboard& keyboard, RunState& state);

}  // namespace varnhol
