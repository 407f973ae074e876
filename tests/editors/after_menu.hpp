// An editor's starting point: four slot files, the slot overview and the action menu run through
// their keys, and the screen and run state they leave.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "editors/edits.hpp"
#include "screen/grid.hpp"
#include "test_support.hpp"

namespace varnhol::testing {

struct AfterMenu {
  // The four demo slots with `chosen` in slot `slot`, which is then picked for `menu_row`.
  AfterMenu(const demo::SaveFields& chosen, int slot, int menu_row);

  // The bytes of the four slot files.
  std::vector<std::vector<unsigned char>> files() const;

  TemporaryDirectory directory;
  StartedEdit state;
  Grid grid;
};

// The rows of a colour picture with a highlight from `column` over `length` cells on `row`,
// and nothing else marked.
std::string highlight_at(int row, int column, std::size_t length);

}  // namespace varnhol::testing
