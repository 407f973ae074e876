#include "screen/changed_runs.hpp"

#include <cstring>

namespace varnhol {

void changed_runs(std::span<const Cell> shown, std::span<const Cell> wanted, int gap_kept,
                  std::vector<CellRun>& runs) {
  runs.clear();
  // Most updates change a row or two: an unchanged row is passed over in one compare.
  if (std::memcmp(shown.data(), wanted.data(), wanted.size_bytes()) == 0) return;
  const int length = static_cast<int>(wanted.size());
  // Equal cells are equal bytes: eight unchanged cells at a time are passed over in one compare.
  constexpr int block = 8;
  const auto* shown_bytes = reinterpret_cast<const unsigned char*>(shown.data());
  const auto* wanted_bytes = reinterpret_cast<const unsigned char*>(wanted.data());
  for (int column = 0; column < length; ++column) {
    const auto at = static_cast<std::size_t>(column);
    if (column + block <= length &&
        std::memcmp(shown_bytes + at * sizeof(Cell), wanted_bytes + at * sizeof(Cell),
                    block * sizeof(Cell)) == 0) {
      column += block - 1;
      continue;
    }
    if (shown[at] == wanted[at]) continue;
    if (!runs.empty() && column + 1 - runs.back().last - 1 <= gap_kept) {
      runs.back().last = column + 1;
    } else {
      runs.push_back({column + 1, column + 1});
    }
  }
}

}  // namespace varnhol
