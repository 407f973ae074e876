/*
 * Fills the grid with a summary line for each slot, then lets the pointer selection decide which
 * slot goes into the run's state and back to the caller. A Failure on one slot ends the whole
 * screen before any key is read.
 */
#include "screen/slot_overview.hpp"

#include "savefile/field_access.hpp"
#include "screen/pointer_selection.hpp"
#include "shell/failure.hpp"
#include "shell/reference_tables.hpp"

namespace varnhol {

void write_summary_line(Grid& grid, SaveFolder& folder, int slot) {
  const Summary summary = summary_read(folder, slot);
  const int technology = adjusted_research_target(summary.research_target);
  // Needs the summary first, because the names are looked up by the player civilization it holds.
  const Names names = name_read(folder, slot, summary.player_civilization);

  grid.write("  ");
  // The level comes from the slot's file, so it is checked before the name lookup: only 0 to
  // difficulty_count - 1 pass.
  if (summary.difficulty_level < 0 || summary.difficulty_level >= difficulty_count) {
    throw Failure(FailureKind::SubscriptOutOfRange, summary.file.path,
                  "difficulty level " + std::to_string(summary.difficulty_level));
  }
  grid.write(difficulty_name(summary.difficulty_level));
  grid.write(" ");
  grid.write(names.leader_name);
  grid.write(" of the ");
  grid.write(names.civilization_name);
  grid.write(", has $");
  grid.write(" " + std::to_string(summary.treasury) + " ");
  grid.write(", discovering ");
  grid.write_line(technology_name(technology));
}

std::optional<int> run_slot_overview(Grid& grid, Keyboard& keyboard, RunState& state) {
  grid.clear();
  SaveFolder folder(state.save_directory);
  for (int slot = 0; slot < save_slot_count; ++slot) {
    write_summary_line(grid, folder, slot);
  }
  // Leaving without a choice keeps slot 0, not the slot of an earlier visit.
  state.save_slot = 0;
  write_hint_line(grid, slot_overview_selection.hint_form);
  const auto chosen = run_pointer_selection(grid, keyboard, slot_overview_selection, 0);
  if (chosen) state.save_slot = *chosen;
  return chosen;
}

}  // namespace varnhol
