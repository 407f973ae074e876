// The race change: the civilization names of civilizations 1 to 7, read from the slot file, with
// civilization 0 as an empty row; a highlight chooses which one the player runs. Draws over the
// screen without clearing it.
#pragma once

#include <optional>

#include "savefile/write_back.hpp"
#include "screen/grid.hpp"
#include "screen/keyboard.hpp"

namespace varnhol {

// Starts at state.edit_value; on Enter sets it to the chosen civilization and gives it. Gives
// nothing when the user pressed q.
std::optional<int> run_race_change(Grid& grid, Keyboard& keyboard, RunState& state);

}  // namespace varnhol
