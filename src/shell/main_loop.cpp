/*
 * Runs the screens in a circle, each choice feeding the next, until one of them gives back nothing
 * or the edit returns false.
 */
#include "shell/main_loop.hpp"

#include "editors/edits.hpp"
#include "screens/action_menu.hpp"
#include "screens/slot_overview.hpp"

namespace varnhol {

void run_main_loop(Grid& grid, Console& console, RunState& state) {
  for (;;) {
    const auto slot = run_slot_overview(grid, console, state.save_directory);
    if (!slot) return;
    // Recorded first, because the menu and the edit below read the slot from the state.
    state.save_slot = *slot;
    const auto choice =
        run_action_menu(grid, console, state.save_directory, state.save_slot, edit_menu_lines);
    if (!choice) return;
    if (!run_edit(grid, console, state.save_directory, state.save_slot, *choice)) return;
  }
}

}  // namespace varnhol
