#include "editors/difficulty_change.hpp"

#include <string>

#include "tables/reference_tables.hpp"

namespace varnhol {

std::optional<int> run_difficulty_change(Grid& grid, Console& console, const SeenFile& slot_file,
                                         int start_level) {
  grid.place_cursor(6, 30);
  grid.write("Difficulty Level Change");
  grid.place_cursor(7, 1);
  grid.write(std::string(20, ' '));
  grid.place_cursor(7, 1);
  // The overview refuses a level outside the table, so one reaches this screen only when the file
  // was changed after the overview read it.
  grid.write(difficulty_name_of(slot_file, start_level));
  write_hint_line(grid, difficulty_change_selection.hint_form);
  write_entries(grid, difficulty_change_selection, difficulty_change_position, difficulty_name);

  return run_pointer_selection(grid, console, difficulty_change_selection,
                               difficulty_change_position, start_level, difficulty_name);
}

}  // namespace varnhol
