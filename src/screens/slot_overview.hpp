// The slot overview, the top of the main loop: one summary line for each of the save slots 0 to
// 3, read afresh from the slot files on every visit, and the pointer to choose one.
#pragma once

#include <optional>
#include <string>

#include "savefile/field_access.hpp"
#include "savefile/slot_file.hpp"
#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/pointer_selection.hpp"

namespace varnhol {

inline constexpr int save_slot_count = 4;

// clang-format off
// Each slot's pointer stands in column 1 of the row where its summary line starts, which the
// overview learns as it writes the lines.
inline constexpr SelectionRules slot_overview_selection{
    .lowest = 0, .highest = save_slot_count - 1, .end_rule = EndRule::Stop,
    .marker_style = MarkerStyle::Pointer, .marker_before_first_key = true,
    .hint_form = HintForm::File};
// clang-format on

// "  Prince Mira of the Tollans, has $ 500 , discovering Pottery", written piece by piece at the
// cursor, then a line break. Reads the slot's summary and names through the screen's folder. A
// difficulty level without a name throws Failure(SubscriptOutOfRange) naming the file and level,
// after the two leading blanks. Gives the slot file as the summary read found it.
SeenFile write_summary_line(Grid& grid, SaveFolder& folder, int slot);

// Builds the screen and runs its selection from slot 0. Gives the chosen slot, or
// nothing when the user pressed q; where `chosen_file` is given, it receives the chosen slot's
// file as this screen read it, the only state of it that an edit is written into.
std::optional<int> run_slot_overview(Grid& grid, Console& console,
                                     const std::string& save_directory,
                                     SeenFile* chosen_file = nullptr);

}  // namespace varnhol
