/*
 * Draws the race selection over the current screen with names read afresh from the slot file, and
 * returns the outcome of the key loop unchanged.
 */
#include "editors/race_change.hpp"

#include "savefile/field_access.hpp"
#include "tables/failure.hpp"

namespace varnhol {

std::optional<int> run_race_change(Grid& grid, Console& console, const std::string& save_directory,
                                   int save_slot, int start_civilization) {
  grid.place_cursor(6, 30);
  grid.write("Race Change");
  write_hint_line(grid, race_change_selection.hint_form);

  SaveFolder folder(save_directory);
  const RaceList race_list = race_list_read(folder, save_slot);
  // Returns a view into race_list, captured by reference, so the list has to stay alive until the
  // selection below has ended.
  const auto entry = [&race_list](int civilization) -> std::string_view {
    if (civilization < 0 || civilization >= civilization_count) {
      throw Failure(FailureKind::SubscriptOutOfRange);
    }
    return race_list[static_cast<std::size_t>(civilization)];
  };
  write_entries(grid, race_change_selection, race_change_position, entry);

  return run_pointer_selection(grid, console, race_change_selection, race_change_position,
                               start_civilization, entry);
}

}  // namespace varnhol
