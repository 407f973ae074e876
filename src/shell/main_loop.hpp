// The main loop: slot overview, action menu, the chosen edit's editor, the end of the edit, and
// round again. It returns only when the user presses q; failures leave it as Failure.
#pragma once

#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/run_state.hpp"

namespace varnhol {

void run_main_loop(Grid& grid, Console& console, RunState& state);

}  // namespace varnhol
