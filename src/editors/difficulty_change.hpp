// The difficulty level change: the five difficulty names under the overview, a highlight to
// choose one. Draws over the screen without clearing it.
#pragma once

#include <optional>

#include "savefile/write_back.hpp"
#include "screen/grid.hpp"
#include "screen/keyboard.hpp"

namespace varnhol {

// Starts at state.edit_value; on Enter sets it to the chosen level and gives it. Gives nothing
// when the user pressed q.
std::optional<int> run_difficulty_change(Grid& grid, Keyboard& keyboard, RunState& state);

}  // namespace varnhol
