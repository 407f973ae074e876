// The discovery change: a cleared screen with technologies 1 to 67 in three columns of 23 rows,
// the current research target named on row 1, and a highlight that wraps from 67 to 1.
#pragma once

#include <optional>

#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/run_state.hpp"

namespace varnhol {

// Starts at state.edit_value (0 to 68); gives the technology chosen with Enter, or nothing when
// the user pressed q. Writes nothing, neither to the state nor to the file.
std::optional<int> run_discovery_change(Grid& grid, Console& console, const RunState& state);

}  // namespace varnhol
