#include "shell/main_loop.hpp"

#include "editors/edits.hpp"
#include "screen/action_menu.hpp"
#include "screen/slot_overview.hpp"

namespace varnhol {

void run_main_loop(Grid& grid, Console& console, RunState& state) {
  for (;;) {
    const auto slot = run_slot_overview(grid, console, state);
    if (!slot) return;
    state.save_slot = *slot;
    const auto choice = run_action_menu(grid, console, state, edit_menu_lines);
    if (!choice) return;
    start_edit(state, *choice);
    const auto chosen = edits[static_cast<std::size_t>(state.edit)].run(grid, console, state);
    if (!chosen) return;
    end_edit(state, static_cast<std::int16_t>(*chosen));
  }
}

}  // namespace varnhol
