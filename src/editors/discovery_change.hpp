// The discovery change: a cleared screen with technologies 1 to 67 in three columns of 23 rows,
// the current research target named on row 1, and a highlight that wraps from 67 to 1.
#pragma once

#include <optional>

#include "savefile/write_back.hpp"
#include "screen/grid.hpp"
#include "screen/keyboard.hpp"

namespace varnhol {

// Starts at state.edit_value (0 to 68); on Enter sets it to the chosen technology and gives it.
// Gives nothing when the user pressed q.
std::optional<int> run_discovery_change(Grid& grid, Keyboard& keyboard, RunState& state);

}  // namespace varnhol
