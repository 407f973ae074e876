#include "shell/main_loop.hpp"

#include "editors/difficulty_change.hpp"
#include "editors/discovery_change.hpp"
#include "editors/race_change.hpp"
#include "screen/action_menu.hpp"
#include "screen/slot_overview.hpp"

namespace varnhol {

namespace {

std::optional<int> run_editor(int menu_row, Grid& grid, Keyboard& keyboard, RunState& state) {
  switch (menu_row) {
    case difficulty_menu_row: return run_difficulty_change(grid, keyboard, state);
    case race_menu_row: return run_race_change(grid, keyboard, state);
    default: return run_discovery_change(grid, keyboard, state);
  }
}

}  // namespace

void run_main_loop(Grid& grid, Keyboard& keyboard, RunState& state) {
  for (;;) {
    if (!run_slot_overview(grid, keyboard, state)) return;
    const auto menu_row = run_action_menu(grid, keyboard, state);
    if (!menu_row) return;
    if (!run_editor(*menu_row, grid, keyboard, state)) return;
    write_back(state);
  }
}

}  // namespace varnhol
