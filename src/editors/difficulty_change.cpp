#include "editors/difficulty_change.hpp"

#include <string>

#include "savefile/field_access.hpp"
#include "screen/pointer_selection.hpp"
#include "tables/reference_tables.hpp"

namespace varnhol {

std::optional<int> run_difficulty_change(Grid& grid, Console& console, const RunState& state) {
  grid.place_cursor(6, 30);
  grid.write("Difficulty Level Change");
  grid.place_cursor(7, 1);
  grid.write(std::string(20, ' '));
  grid.place_cursor(7, 1);
  // The overview refuses a level outside the table, so one reaches this screen only when the file
  // was changed after the overview read it.
  grid.write(difficulty_name_of(state.slot_file, state.edit_value));
  write_hint_line(grid, difficulty_change_selection.hint_form);
  for (int level = 0; level < difficulty_count; ++level) {
    const Position at = difficulty_change_selection.marker_position(level);
    grid.place_cursor(at.row, at.column);
    grid.write(difficulty_name(level));
  }

  return run_pointer_selection(grid, console, difficulty_change_selection, state.edit_value,
                               difficulty_name);
}

}  // namespace varnhol
