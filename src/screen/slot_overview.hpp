// The slot overview, the top of the main loop: one summary line for each of the save slots 0 to
// 3, read afresh from the slot files on every visit, and the pointer to choose one.
#pragma once

#include <optional>
#include <string>

#include "savefile/write_back.hpp"
#include "screen/grid.hpp"
#include "screen/keyboard.hpp"

namespace varnhol {

inline constexpr int save_slot_count = 4;

// "  Prince Mira of the Tollans, has $ 500 , discovering Pottery", written piece by piece at the
// cursor, then a line break. Reads the slot's summary and names through the screen's folder. A
// difficulty level without a name throws Failure(SubscriptOutOfRange) naming the file and level,
// after the two leading blanks.
void write_summary_line(Grid& grid, SaveFolder& folder, int slot);

// Builds the screen and runs its selection. Sets state.save_slot and gives the chosen slot, or
// nothing when the user pressed q.
std::optional<int> run_slot_overview(Grid& grid, Keyboard& keyboard, RunState& state);

}  // namespace varnhol
