#include "editors/edits.hpp"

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

void start_edit(RunState& state, const MenuChoice& choice) {
  state.edit_value = edit_at(choice.index).start_value(choice.summary);
  state.edit = choice.index;
  state.slot_file = choice.summary.file;
}

void end_edit(const RunState& state, std::int16_t chosen_value) {
  // Decided here, where every edit ends, so that no editor has to know it.
  if (chosen_value == state.edit_value) return;
  SaveFolder folder(state.save_directory);
  field_write(folder, state.save_slot, state.slot_file, edit_at(state.edit).field_offset,
              chosen_value);
}

}  // namespace varnhol
