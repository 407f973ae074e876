#include "shell/main_loop.hpp"

#include <utility>

#include "editors/edits.hpp"
#include "screens/action_menu.hpp"
#include "screens/slot_overview.hpp"

namespace varnhol {

void run_main_loop(Grid& grid, Console& console, RunState& state) {
  for (;;) {
    SeenFile seen;
    const auto slot = run_slot_overview(grid, console, state.save_directory, &seen);
    if (!slot) return;
    state.save_slot = *slot;
    auto choice =
        run_action_menu(grid, console, state.save_directory, state.save_slot, edit_menu_lines);
    if (!choice) return;
    // The editor starts from the values the menu read, but the word goes only into the file as
    // the overview showed it: whatever another program changed since then refuses the write.
    choice->summary.file = std::move(seen);
    if (!run_edit(grid, console, state.save_directory, state.save_slot, *choice)) return;
  }
}

}  // namespace varnhol
