// The race change: the civilization names of civilizations 1 to 7, read from the slot file, with
// civilization 0 as an empty row; a highlight chooses which one the player runs. Draws over the
// screen without clearing it.
#pragma once

#include <optional>
#include <string>

#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/pointer_selection.hpp"
#include "tables/reference_tables.hpp"

namespace varnhol {

// clang-format off
inline constexpr SelectionRules race_change_selection{
    .lowest = 0, .highest = civilization_count - 1, .end_rule = EndRule::Stop,
    .marker_style = MarkerStyle::Highlight,
    .marker_before_first_key = false, .hint_form = HintForm::Item};
// clang-format on
constexpr Position race_change_position(int civilization) { return {civilization + 8, 10}; }

// Reads the names of `save_slot`'s civilizations, starts at `start_civilization` and gives the
// civilization chosen with Enter, or nothing when the user pressed q. Writes nothing to the file.
std::optional<int> run_race_change(Grid& grid, Console& console, const std::string& save_directory,
                                   int save_slot, int start_civilization);

}  // namespace varnhol
