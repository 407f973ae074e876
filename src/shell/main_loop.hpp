// The main loop: slot overview, action menu, the chosen row's editor, write-back, and round
// again. It returns only when the user presses q; failures leave it as Failure.
#pragma once

#include "savefile/write_back.hpp"
#include "screen/grid.hpp"
#include "screen/keyboard.hpp"

namespace varnhol {

void run_main_loop(Grid& grid, Keyboard& keyboard, RunState& state);

}  // namespace varnhol
