// The race change over what the action menu leaves.
#include "editors/race_change.hpp"

#include <gtest/gtest.h>

#include <string>

#include "after_menu.hpp"
#include "editors/edits.hpp"

namespace varnhol {
namespace {

using testing::AfterMenu;
using testing::colour_picture;
using testing::highlight_at;
using testing::picture;
using testing::ScriptedConsole;
namespace key = testing::key;

// Slot 1's player runs civilization 3, so the overview's rows are those of the demo slots.
const std::string overview_rows = testing::demo_overview_lines();

// The raw string opens with a line break, which puts the title on row 6 and civilization n on row
// n + 8: Babylonians (1) on row 9, Russians (7) on row 15. The hint is row 25 and has no break
// after it.
const std::string editor_rows = R"(
                             Race Change


         Babylonians
         Germans
         Egyptians

         Greeks
         Gürkhas
         Russians









[Enter] Selects item, [↑↓] Moves pointer, [q] Quits)";

TEST(RaceChange, ListsTheNamesOfCivilizations1To7FromTheFileWithRow8Empty) {
  AfterMenu before(testing::race_change_slot(), 1, 11);
  // Right leaves the choice where it is; it only brings about a second wait, because the highlight
  // first appears after a key.
  ScriptedConsole keyboard{key::right, key::q};

  EXPECT_EQ(run_race_change(before.grid, keyboard, before.state.save_directory,
                            before.state.save_slot, before.state.edit_value),
            std::nullopt);

  // Civilization 0 (the Romans in this file) is the blank row 8: its name is never read.
  EXPECT_EQ(picture(keyboard.screens()[0]), overview_rows + editor_rows);
  EXPECT_EQ(colour_picture(keyboard.screens()[0]), std::string(24, '\n')) << "nothing marked";
  // Row 11 is the stored civilization 3 plus 8, and 9 is the length of "Egyptians".
  EXPECT_EQ(colour_picture(keyboard.screens()[1]), highlight_at(11, 10, 9));
}

TEST(RaceChange, ReadsTheNamesAsTheFileHoldsThemNow) {
  AfterMenu before(testing::race_change_slot(), 1, 11);
  demo::SaveFields renamed = testing::race_change_slot();
  renamed.civilizations[2].civilization_name = "Goths";
  // Written once the menu's part is over, so "Goths" can reach the screen only if the editor reads
  // the file itself. Index 2 lands on row 2 + 8 = 10.
  demo::write_file(before.directory.slot_path(1), demo::make_save(renamed, 7));
  ScriptedConsole keyboard{key::q};

  EXPECT_EQ(run_race_change(before.grid, keyboard, before.state.save_directory,
                            before.state.save_slot, before.state.edit_value),
            std::nullopt);
  EXPECT_EQ(before.grid.row_text(10).substr(0, 20), "         Goths      ");
}

// No highlight has been drawn yet when this Enter arrives, but the stored 3 still counts as
// chosen.
TEST(RaceChange, EnterAsTheFirstKeyHandsBackTheStoredCivilization) {
  AfterMenu before(testing::race_change_slot(), 1, 11);
  ScriptedConsole keyboard{key::enter};

  EXPECT_EQ(run_race_change(before.grid, keyboard, before.state.save_directory,
                            before.state.save_slot, before.state.edit_value),
            3);

  EXPECT_EQ(before.state.edit_value, 3);
  EXPECT_EQ(first_menu_row + before.state.edit, 11);
  std::string rows = editor_rows;
  // Enter blanks the hint, so its text is cut; the last line break stays because the picture still
  // has a row 25.
  rows.erase(rows.rfind('\n') + 1);
  EXPECT_EQ(picture(before.grid), overview_rows + rows);
}

TEST(RaceChange, QEndsWithNothingChosenAndNothingWritten) {
  AfterMenu before(testing::race_change_slot(), 1, 11);
  const auto files = before.files();
  ScriptedConsole keyboard{key::down, key::down, key::q};

  EXPECT_EQ(run_race_change(before.grid, keyboard, before.state.save_directory,
                            before.state.save_slot, before.state.edit_value),
            std::nullopt);

  EXPECT_EQ(before.state.edit_value, 3);
  EXPECT_EQ(picture(before.grid), overview_rows + editor_rows);
  // The two downs had moved the highlight to row 13 (civilization 5). After q no row is marked,
  // while the hint stays, unlike after Enter.
  EXPECT_EQ(colour_picture(before.grid), std::string(24, '\n'));
  EXPECT_EQ(before.files(), files);
}

}  // namespace
}  // namespace varnhol
