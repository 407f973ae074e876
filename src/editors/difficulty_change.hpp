// The difficulty level change: the five difficulty names under the overview, a highlight to
// choose one. Draws over the screen without clearing it.
#pragma once

#include <optional>

#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/run_state.hpp"

namespace varnhol {

// Starts at state.edit_value; gives the level chosen with Enter, or nothing when
// the user pressed q. Writes nothing, neither to the state nor to the file.
std::optional<int> run_difficulty_change(Grid& grid, Console& console, const RunState& state);

}  // namespace varnhol
