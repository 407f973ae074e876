// The difficulty level change: the five difficulty names under the overview, a highlight to
// choose one. Draws over the screen without clearing it.
#pragma once

#include <optional>

#include "savefile/field_access.hpp"
#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/pointer_selection.hpp"
#include "tables/reference_tables.hpp"

namespace varnhol {

// clang-format off
inline constexpr SelectionRules difficulty_change_selection{
    .lowest = 0, .highest = difficulty_count - 1, .end_rule = EndRule::Stop,
    .marker_style = MarkerStyle::Highlight,
    .marker_before_first_key = false, .hint_form = HintForm::Item};
// clang-format on
constexpr Position difficulty_change_position(int level) { return {level + 8, 20}; }

// Starts at `start_level`, the level read from `slot_file` (named when it has no name); gives the
// level chosen with Enter, or nothing when the user pressed q. Writes nothing to the file.
std::optional<int> run_difficulty_change(Grid& grid, Console& console, const SeenFile& slot_file,
                                         int start_level);

}  // namespace varnhol
