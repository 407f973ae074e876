// The three edits, as one table: what the action menu shows for each, which word it changes, how
// the editor's start value is made from the slot's summary, and the editor that runs it. The
// menu line of edits[i] stands on row 10 + i.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "editors/difficulty_change.hpp"
#include "editors/discovery_change.hpp"
#include "editors/race_change.hpp"
#include "savefile/field_access.hpp"
#include "screen/action_menu.hpp"
#include "screen/run_state.hpp"

namespace varnhol {

struct Edit {
  std::string_view menu_line;
  int field_offset;
  std::int16_t (*start_value)(const Summary& summary);
  std::optional<int> (*run)(Grid& grid, Console& console, const RunState& state);
};

inline constexpr std::array edits{
    Edit{"  Change Difficulty Level", difficulty_level_offset,
         [](const Summary& summary) { return summary.difficulty_level; }, run_difficulty_change},
    Edit{"  Change Race", player_civilization_offset,
         [](const Summary& summary) { return summary.player_civilization; }, run_race_change},
    // A research target the technology table does not hold starts as 67 or 68.
    Edit{"  Change Discovery", research_target_offset,
         [](const Summary& summary) {
           return static_cast<std::int16_t>(adjusted_research_target(summary.research_target));
         },
         run_discovery_change},
};

// The action menu's lines, edits[i].menu_line at index i.
inline constexpr auto edit_menu_lines = [] {
  std::array<std::string_view, edits.size()> lines{};
  for (std::size_t i = 0; i < edits.size(); ++i) lines[i] = edits[i].menu_line;
  return lines;
}();

// Records the action menu's choice: the chosen edit, its start value and the file it was read
// from. A choice outside the table throws Failure(SubscriptOutOfRange).
void start_edit(RunState& state, const MenuChoice& choice);

// Ends the chosen edit with the editor's value. A value equal to the start value writes nothing
// and opens nothing: the file keeps its bytes, its length and its modification time, whatever
// another program wrote into it meanwhile. Any other value goes into the chosen slot's word, if
// the slot file is still the one the action menu read.
void end_edit(const RunState& state, std::int16_t chosen_value);

}  // namespace varnhol
