// The edits, as one table: the word each changes and where it lies, how its start value is made
// from the slot's summary, what the action menu shows for it and the editor that runs it, and how
// the command line names it and its values. The action menu offers the edits that have a menu
// line, in the table's order from row 10 down; the line interface offers every edit.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/difficulty_change.hpp"
#include "editors/discovery_change.hpp"
#include "editors/race_change.hpp"
#include "savefile/field_access.hpp"
#include "screens/action_menu.hpp"

namespace varnhol {

// An edit the action menu or the command line started: the slot and the file it read, which
// edit, where its word lies, and the value the editor starts from. Each editor takes only what it
// needs of it.
struct StartedEdit {
  std::string save_directory;
  int save_slot = 0;
  int edit = 0;                 // an index into the table of edits
  std::int16_t edit_value = 0;  // the value the editor starts from, made once from the summary
  SeenFile slot_file{};         // the file as the overview read it, the only one written
  int word_offset = 0;          // of the edited word in that file, as read
};

// A value an edit takes on the command line, with the names it goes by: the editor's own and the
// dictionary's, where the game spells it otherwise.
struct Choice {
  int value;
  std::string name;   // as the editor lists it, in the locale's characters; may be empty
  std::string alias;  // the dictionary's spelling, or empty
};

// The values an edit takes: each with its names, or, for an edit without names, every number from
// `lowest` to `highest`.
struct EditValues {
  std::vector<Choice> named;
  int lowest = 0;
  int highest = 0;
};

struct Edit {
  std::string_view command_word;  // FIELD in --set SLOT FIELD=VALUE
  std::string_view menu_line;     // empty for an edit the action menu does not offer
  // Where the edited word lies in the file the summary was read from.
  int (*word_offset)(const Summary& summary);
  std::int16_t (*start_value)(const Summary& summary);
  // Whether the values are named by the slot file (then `values` and `value_name` take its race
  // list, otherwise an empty one), so that they can be known only after the file is read.
  bool values_from_file;
  EditValues (*values)(const RaceList& race_list);
  // How a value is named in the line that reports an edit.
  std::string (*value_name)(int value, const RaceList& race_list);
  // The editor; only an edit with a menu line has one.
  std::optional<int> (*run)(Grid& grid, Console& console, const StartedEdit& started);
};

EditValues difficulty_values(const RaceList& race_list);
EditValues race_values(const RaceList& race_list);
EditValues discovery_values(const RaceList& race_list);
std::string difficulty_value_name(int level, const RaceList& race_list);
std::string race_value_name(int civilization, const RaceList& race_list);
std::string discovery_value_name(int technology, const RaceList& race_list);
std::string number_value_name(int value, const RaceList& race_list);

// The treasury word of the player civilization read; the table holds positions counted from 1.
inline int treasury_offset(const Summary& summary) {
  return treasury_position(summary.player_civilization) - 1;
}

// The research target the game stores for a civilization that discovers nothing.
inline constexpr int not_discovering = -1;

// The game may read a treasury as signed: a larger amount could show as debt.
inline constexpr int highest_treasury = 32767;

inline constexpr std::array edits{
    Edit{"difficulty", "  Change Difficulty Level",
         [](const Summary&) { return difficulty_level_offset; },
         [](const Summary& summary) { return summary.difficulty_level; }, false, difficulty_values,
         difficulty_value_name,
         [](Grid& grid, Console& console, const StartedEdit& started) {
           return run_difficulty_change(grid, console, started.slot_file, started.edit_value);
         }},
    Edit{"race", "  Change Race", [](const Summary&) { return player_civilization_offset; },
         [](const Summary& summary) { return summary.player_civilization; }, true, race_values,
         race_value_name,
         [](Grid& grid, Console& console, const StartedEdit& started) {
           return run_race_change(grid, console, started.save_directory, started.save_slot,
                                  started.edit_value);
         }},
    // A research target the technology table does not hold starts as 67 or 68.
    Edit{"discovery", "  Change Discovery", [](const Summary&) { return research_target_offset; },
         [](const Summary& summary) {
           return static_cast<std::int16_t>(adjusted_research_target(summary.research_target));
         },
         false, discovery_values, discovery_value_name,
         [](Grid& grid, Console& console, const StartedEdit& started) {
           return run_discovery_change(grid, console, started.edit_value);
         }},
    // The command line's alone: a number, no names, no editor.
    Edit{"treasury", "", treasury_offset,
         [](const Summary& summary) { return static_cast<std::int16_t>(summary.treasury); }, false,
         [](const RaceList&) {
           return EditValues{{}, 0, highest_treasury};
         },
         number_value_name, nullptr},
};

// How many edits the action menu offers.
inline constexpr std::size_t menu_edit_count = static_cast<std::size_t>(std::count_if(
    edits.begin(), edits.end(), [](const Edit& edit) { return !edit.menu_line.empty(); }));

// The index into the table of edits of each line of the action menu.
inline constexpr auto menu_edits = [] {
  std::array<int, menu_edit_count> indexes{};
  std::size_t line = 0;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    if (!edits[i].menu_line.empty()) indexes[line++] = static_cast<int>(i);
  }
  return indexes;
}();

// The action menu's lines, in the table's order.
inline constexpr auto edit_menu_lines = [] {
  std::array<std::string_view, menu_edit_count> lines{};
  for (std::size_t line = 0; line < menu_edit_count; ++line) {
    lines[line] = edits[static_cast<std::size_t>(menu_edits[line])].menu_line;
  }
  return lines;
}();

// The edit the action menu chose for `save_slot`: the chosen line's edit, its start value and the
// file it was read from. A line outside the menu throws Failure(SubscriptOutOfRange).
StartedEdit start_edit(std::string save_directory, int save_slot, const MenuChoice& choice);

// Edit `edit` of the table, started from `summary` as the command line starts it: from the word
// as stored, so that only a value equal to it writes nothing (a research target of 100 takes 67).
// An index outside the table throws Failure(SubscriptOutOfRange).
StartedEdit start_table_edit(std::string save_directory, int save_slot, int edit,
                             const Summary& summary);

// Ends a started edit with the editor's value. A value equal to the start value writes nothing
// and opens nothing: the file keeps its bytes, its length and its modification time, whatever
// another program wrote into it meanwhile. Any other value goes into the chosen slot's word, if
// the slot file is still the one `started` noted, as it was then.
void end_edit(const StartedEdit& started, std::int16_t chosen_value);

// The whole edit after the action menu's choice: started, its editor run from the start value,
// and ended with the value chosen there. False when the user pressed q in the editor, with
// nothing written. A choice outside the menu throws Failure(SubscriptOutOfRange).
bool run_edit(Grid& grid, Console& console, const std::string& save_directory, int save_slot,
              const MenuChoice& choice);

}  // namespace varnhol
