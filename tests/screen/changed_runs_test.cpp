// The runs of changed cells that both platforms draw from.
#include "screen/changed_runs.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace varnhol {
namespace {

// Each case starts from two equal rows, alters the listed columns in one, and compares the runs
// found, whose first and last columns are both inclusive.
TEST(ChangedRuns, JoinGapsUpToTheGapKept) {
  struct RunCase {
    const char* name;
    std::vector<int> changed;  // columns
    // Counts the unchanged columns between two changes: 5 and 8 leave two (6, 7) and join at 2,
    // while 5 and 9 leave three and split.
    int gap_kept;
    std::vector<CellRun> runs;
  };
  const RunCase cases[] = {
      {"nothing", {}, 3, {}},
      {"the first column", {1}, 0, {{1, 1}}},
      {"the last column", {80}, 0, {{80, 80}}},
      {"one run", {5, 6, 7}, 0, {{5, 7}}},
      {"a short gap joined", {5, 8}, 2, {{5, 8}}},
      {"a long gap split", {5, 9}, 2, {{5, 5}, {9, 9}}},
      {"both ends", {1, 80}, 0, {{1, 1}, {80, 80}}},
      {"both ends in one", {1, 80}, 80, {{1, 80}}},
  };
  for (const RunCase& c : cases) {
    std::vector<Cell> shown(screen_columns);
    std::vector<Cell> wanted(screen_columns);
    for (const int column : c.changed) wanted[static_cast<std::size_t>(column - 1)].byte = 'x';
    // A leftover run would show even in the "nothing" case, which expects an empty list.
    std::vector<CellRun> runs{{1, 2}};  // replaced
    changed_runs(shown, wanted, c.gap_kept, runs);
    EXPECT_EQ(runs, c.runs) << c.name;
  }
  // A colour alone is a change.
  std::vector<Cell> shown(screen_columns);
  std::vector<Cell> recoloured(screen_columns);
  // Index 4 is column 5; the bytes stay equal.
  recoloured[4].background = highlight_background;
  std::vector<CellRun> runs;
  changed_runs(shown, recoloured, 0, runs);
  EXPECT_EQ(runs, (std::vector<CellRun>{{5, 5}}));
}

}  // namespace
}  // namespace varnhol
