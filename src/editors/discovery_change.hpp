// The discovery change: a cleared screen with technologies 1 to 67 in three columns of 23 rows,
// the current research target named on row 1, and a highlight that wraps from 67 to 1.
#pragma once

#include <optional>

#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/pointer_selection.hpp"

namespace varnhol {

// clang-format off
inline constexpr SelectionRules discovery_change_selection{
    .lowest = 1, .highest = 67, .end_rule = EndRule::Wrap, .marker_style = MarkerStyle::Highlight,
    .marker_before_first_key = false, .hint_form = HintForm::Item};
// clang-format on
// Three columns of 23 rows: 1 to 22 at rows 3 to 24 of column 1, 23 to 45 at rows 2 to 24 of
// column 22, 46 to 67 at rows 2 to 23 of column 43.
constexpr Position discovery_change_position(int technology) {
  return {technology % 23 + 2, 21 * (technology / 23) + 1};
}

// Starts at `start_technology` (0 to 68); gives the technology chosen with Enter, or nothing when
// the user pressed q. Writes nothing to the file.
std::optional<int> run_discovery_change(Grid& grid, Console& console, int start_technology);

}  // namespace varnhol
