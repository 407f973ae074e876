// The race change: the civilization names of civilizations 1 to 7, read from the slot file, with
// civilization 0 as an empty row; a highlight chooses which one the player runs. Draws over the
// screen without clearing it.
#pragma once

#include <optional>

#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/run_state.hpp"

namespace varnhol {

// Starts at state.edit_value; gives the civilization chosen with Enter, or nothing when
// the user pressed q. Writes nothing, neither to the state nor to the file.
std::optional<int> run_race_change(Grid& grid, Console& console, const RunState& state);

}  // namespace varnhol
