// The main loop: slot overview, action menu, the chosen edit, and round again. It returns only
// when the user presses q; failures leave it as Failure.
#pragma once

#include <string>

#include "screen/console.hpp"
#include "screen/grid.hpp"

namespace varnhol {

// The run's state: one plain record that the main loop keeps. Each screen takes only what it
// needs of it and hands its choice back as its return value; the main loop records it.
struct RunState {
  std::string save_directory;  // set once at start-up
  int save_slot = 0;           // the slot chosen in the slot overview
};

void run_main_loop(Grid& grid, Console& console, RunState& state);

}  // namespace varnhol
