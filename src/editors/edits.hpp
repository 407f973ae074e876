// The three edits, as one table: what the action menu shows for each, which word it changes, how
// the editor's start value is made from the slot's summary, and the editor that runs it. The
// menu line of edits[i] stands on row 10 + i.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editors/difficulty_change.hpp"
#include "editors/discovery_change.hpp"
#include "editors/race_change.hpp"
#include "savefile/field_access.hpp"
#include "screens/action_menu.hpp"

namespace varnhol {

// An edit the action menu started: the slot and the file it read, which edit, and the value the
// editor starts from. Each editor takes only what it needs of it.
struct StartedEdit {
  std::string save_directory;
  int save_slot = 0;
  int edit = 0;                 // an index into the table of edits
  std::int16_t edit_value = 0;  // the value the editor starts from, made once from the summary
  SeenFile slot_file{};         // the file as the overview read it, the only one written
};

struct Edit {
  std::string_view menu_line;
  int field_offset;
  std::int16_t (*start_value)(const Summary& summary);
  std::optional<int> (*run)(Grid& grid, Console& console, const StartedEdit& started);
};

inline constexpr std::array edits{
    Edit{"  Change Difficulty Level", difficulty_level_offset,
         [](const Summary& summary) { return summary.difficulty_level; },
         [](Grid& grid, Console& console, const StartedEdit& started) {
           return run_difficulty_change(grid, console, started.slot_file, started.edit_value);
         }},
    Edit{"  Change Race", player_civilization_offset,
         [](const Summary& summary) { return summary.player_civilization; },
         [](Grid& grid, Console& console, const StartedEdit& started) {
           return run_race_change(grid, console, started.save_directory, started.save_slot,
                                  started.edit_value);
         }},
    // A research target the technology table does not hold starts as 67 or 68.
    Edit{"  Change Discovery", research_target_offset,
         [](const Summary& summary) {
           return static_cast<std::int16_t>(adjusted_research_target(summary.research_target));
         },
         [](Grid& grid, Console& console, const StartedEdit& started) {
           return run_discovery_change(grid, console, started.edit_value);
         }},
};

// The action menu's lines, edits[i].menu_line at index i.
inline constexpr auto edit_menu_lines = [] {
  std::array<std::string_view, edits.size()> lines{};
  for (std::size_t i = 0; i < edits.size(); ++i) lines[i] = edits[i].menu_line;
  return lines;
}();

// The edit the action menu chose for `save_slot`: the chosen edit, its start value and the file it
// was read from. A choice outside the table throws Failure(SubscriptOutOfRange).
StartedEdit start_edit(std::string save_directory, int save_slot, const MenuChoice& choice);

// Ends a started edit with the editor's value. A value equal to the start value writes nothing
// and opens nothing: the file keeps its bytes, its length and its modification time, whatever
// another program wrote into it meanwhile. Any other value goes into the chosen slot's word, if
// the slot file is still the one `started` noted, as it was then.
void end_edit(const StartedEdit& started, std::int16_t chosen_value);

// The whole edit after the action menu's choice: started, its editor run from the start value,
// and ended with the value chosen there. False when the user pressed q in the editor, with
// nothing written. A choice outside the table throws Failure(SubscriptOutOfRange).
bool run_edit(Grid& grid, Console& console, const std::string& save_directory, int save_slot,
              const MenuChoice& choice);

}  // namespace varnhol
