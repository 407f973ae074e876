/*
 * Carries one edit from the menu's choice to the slot file. start_edit fixes the start value and
 * the identity of the file that was read, the chosen table entry's editor offers a new value, and
 * end_edit writes it. The table index travels in StartedEdit, so start value, editor and offset
 * come from the same entry.
 */
#include "editors/edits.hpp"

#include <utility>

#include "tables/failure.hpp"

namespace varnhol {

namespace {

const Edit& edit_at(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= edits.size()) {
    throw Failure(FailureKind::SubscriptOutOfRange);
  }
  return edits[static_cast<std::size_t>(index)];
}

}  // namespace

StartedEdit start_edit(std::string save_directory, int save_slot, const MenuChoice& choice) {
  return StartedEdit{.save_directory = std::move(save_directory),
                     .save_slot = save_slot,
                     .edit = choice.index,
                     .edit_value = edit_at(choice.index).start_value(choice.summary),
                     .slot_file = choice.summary.file};
}

// A stored research target of 200 starts as 67, so choosing 67 leaves the 200 in place.
void end_edit(const StartedEdit& started, std::int16_t chosen_value) {
  // Decided here, where every edit ends, so that no editor has to know it.
  if (chosen_value == started.edit_value) return;
  // field_write compares the file it finds through this new folder object with the one the menu
  // read.
  SaveFolder folder(started.save_directory);
  field_write(folder, started.save_slot, started.slot_file, edit_at(started.edit).field_offset,
              chosen_value);
}

bool run_edit(Grid& grid, Console& console, const std::string& save_directory, int save_slot,
              const MenuChoice& choice) {
  const StartedEdit started = start_edit(save_directory, save_slot, choice);
  const auto chosen = edit_at(started.edit).run(grid, console, started);
  if (!chosen) return false;
  end_edit(started, static_cast<std::int16_t>(*chosen));
  return true;
}

}  // namespace varnhol
