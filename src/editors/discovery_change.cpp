#include "editors/discovery_change.hpp"

#include "tables/reference_tables.hpp"

namespace varnhol {

std::optional<int> run_discovery_change(Grid& grid, Console& console, int start_technology) {
  grid.clear();
  grid.place_cursor(1, 20);
  grid.write("Discovery Change");
  grid.place_cursor(1, 40);
  grid.write("You are discovering ");
  grid.set_highlight_colours();
  // "NOT DISCOVERING ANYTHING" does not fit behind the label and goes to row 2, column 1.
  grid.write(technology_name(start_technology));
  grid.set_normal_colours();
  write_hint_line(grid, discovery_change_selection.hint_form);
  write_entries(grid, discovery_change_selection, discovery_change_position, technology_name);

  return run_pointer_selection(grid, console, discovery_change_selection, discovery_change_position,
                               start_technology, technology_name);
}

}  // namespace varnhol
