// An editor's starting point: four slot files, the slot overview and the action menu run through
// their keys, and the screen and run state they leave.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "editors/edits.hpp"
#include "overview_pictures.hpp"
#include "screen/grid.hpp"
#include "screen_pictures.hpp"
#include "slot_files.hpp"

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

// Slot 1 of the demo saves, whose player runs `player_civilization`, with an empty name for
// civilization 4 and a code-page-437 letter in civilization 6's name: the race change's list.
demo::SaveFields race_change_slot(std::int16_t player_civilization = 3);

// The rows of a colour picture with a highlight from `column` over `length` cells on `row`,
// and nothing else marked.
std::string highlight_at(int row, int column, std::size_t length);

}  // namespace varnhol::testing
