#include "editors/race_change.hpp"

#include "savefile/field_access.hpp"
#include "screen/pointer_selection.hpp"
#include "shell/failure.hpp"

namespace varnhol {

std::optional<int> run_race_change(Grid& grid, Keyboard& keyboard, RunState& state) {
  grid.place_cursor(6, 30);
  grid.write("Race Change");
  write_hint_line(grid, race_change_selection.hint_form);

  SaveFolder folder(state.save_directory);
  const RaceList race_list = race_list_read(folder, state.save_slot);
  const auto entry = [&race_list](int civilization) -> std::string_view {
    if (civilization < 0 || civilization >= civilization_count) {
      throw Failure(FailureKind::SubscriptOutOfRange);
    }
    return race_list[static_cast<std::size_t>(civilization)];
  };
  for (int civilization = 0; civilization < civilization_count; ++civilization) {
    const Position at = race_change_selection.marker_position(civilization);
    grid.place_cursor(at.row, at.column);
    grid.write(entry(civilization));
  }

  const auto chosen =
      run_pointer_selection(grid, keyboard, race_change_selection, state.edit_value, entry);
  if (chosen) state.edit_value = static_cast<std::int16_t>(*chosen);
  return chosen;
}

}  // namespace varnhol
