// What changed between two pictures of a row: the runs of cells that differ. Both platforms draw
// from these runs; each decides how long an unchanged gap between two runs may be before going
// round it costs less than writing it again.
#pragma once

#include <span>
#include <vector>

#include "screen/grid.hpp"

namespace varnhol {

// Columns from 1, first to last inclusive.
struct CellRun {
  int first;
  int last;
  friend bool operator==(const CellRun&, const CellRun&) = default;
};

// The runs of cells that differ between `shown` and `wanted` (rows of the same length), left to
// right; two runs with at most `gap_kept` unchanged cells between them are one run. Replaces what
// `runs` held.
void changed_runs(std::span<const Cell> shown, std::span<const Cell> wanted, int gap_kept,
                  std::vector<CellRun>& runs);

}  // namespace varnhol
