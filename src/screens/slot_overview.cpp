/*
 * Writes one summary line per slot while noting the row each starts on and the file state each
 * read found, then runs the pointer over those rows. Both arrays are indexed by slot, so the
 * chosen number leads straight back to the file state behind the line the user saw.
 */
#include "screens/slot_overview.hpp"

#include <array>
#include <cstddef>

#include "savefile/field_access.hpp"
#include "tables/reference_tables.hpp"

namespace varnhol {

SeenFile write_summary_line(Grid& grid, SaveFolder& folder, int slot) {
  const Summary summary = summary_read(folder, slot);
  const int technology = adjusted_research_target(summary.research_target);
  // The names depend on the player's civilization, so the summary has to be read first.
  const Names names = name_read(folder, slot, summary.player_civilization);

  grid.write("  ");
  grid.write(difficulty_name_of(summary.file, summary.difficulty_level));
  grid.write(" ");
  grid.write(names.leader_name);
  grid.write(" of the ");
  grid.write(names.civilization_name);
  grid.write(", has $");
  grid.write(" " + std::to_string(summary.treasury) + " ");
  grid.write(", discovering ");
  grid.write_line(technology_name(technology));
  return summary.file;
}

std::optional<int> run_slot_overview(Grid& grid, Console& console,
                                     const std::string& save_directory, SeenFile* chosen_file) {
  grid.clear();
  // A line longer than 80 columns goes on over two rows and pushes the later ones down; each
  // slot's pointer goes where its own line starts, so that it marks the slot Enter chooses.
  std::array<int, save_slot_count> first_rows{};
  std::array<SeenFile, save_slot_count> files;
  SaveFolder folder(save_directory);
  for (int slot = 0; slot < save_slot_count; ++slot) {
    // Taken before the line is written, since writing moves the cursor on: if slot 0 starts on row
    // 1 and fills two rows, slot 1 gets row 3.
    first_rows[static_cast<std::size_t>(slot)] = grid.cursor_row();
    files[static_cast<std::size_t>(slot)] = write_summary_line(grid, folder, slot);
  }
  write_hint_line(grid, slot_overview_selection.hint_form);
  const auto pointer_at = [&first_rows](int slot) {
    return Position{first_rows.at(static_cast<std::size_t>(slot)), 1};
  };
  const auto chosen = run_pointer_selection(grid, console, slot_overview_selection, pointer_at, 0);
  // After q the caller's file is left untouched.
  if (chosen && chosen_file != nullptr) *chosen_file = files.at(static_cast<std::size_t>(*chosen));
  return chosen;
}

}  // namespace varnhol
