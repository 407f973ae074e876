// The difficulty level change over what the action menu leaves.
#include "editors/difficulty_change.hpp"

#include <gtest/gtest.h>

#include <string>

#include "after_menu.hpp"
#include "editors/edits.hpp"
#include "tables/failure.hpp"

namespace varnhol {
namespace {

using testing::AfterMenu;
using testing::colour_picture;
using testing::highlight_at;
using testing::picture;
using testing::ScriptedConsole;
namespace key = testing::key;

// Slot 1 of the demo saves is at level 3, "King".
AfterMenu slot1_difficulty() { return AfterMenu(demo::demo_slot(1), 1, 10); }

// Rows 6 to 25, to be appended to the overview's five rows. Row 7 names the stored level, and
// level n of the list stands on row 8 + n, so level 3, "King", is on row 11.
const std::string editor_rows = R"(
                             Difficulty Level Change
King
                   Chief
                   Lord
                   Prince
                   King
                   Emporer












[Enter] Selects item, [↑↓] Moves pointer, [q] Quits)";

TEST(DifficultyChange, ListsTheFiveLevelsUnderTheOverviewWithTheCurrentOneOnRow7) {
  AfterMenu before = slot1_difficulty();
  ScriptedConsole keyboard{key::down, key::q};

  EXPECT_EQ(
      run_difficulty_change(before.grid, keyboard, before.state.slot_file, before.state.edit_value),
      std::nullopt);

  EXPECT_EQ(picture(keyboard.screens()[0]), testing::demo_overview_lines() + editor_rows);
  // No name is highlighted until a key arrives.
  EXPECT_EQ(colour_picture(keyboard.screens()[0]), std::string(24, '\n')) << "nothing marked";
  // The first key highlights the name below, "Emporer"; row 7 keeps showing the stored level.
  EXPECT_EQ(picture(keyboard.screens()[1]), testing::demo_overview_lines() + editor_rows);
  // Down goes from level 3 on row 11 to level 4 on row 12, where the seven letters of the name
  // start in column 20.
  EXPECT_EQ(colour_picture(keyboard.screens()[1]), highlight_at(12, 20, 7));
}

TEST(DifficultyChange, DrawsOverTheScreenAndBlanksOnlyColumns1To20OfRow7) {
  demo::SaveFields lord = demo::demo_slot(1);
  lord.difficulty_level = 1;
  AfterMenu before(lord, 1, 10);
  before.grid.place_cursor(6, 1);
  // Filling both rows to column 80 shows exactly which cells the editor writes and which it leaves
  // alone.
  before.grid.write(std::string(80, '6'));
  before.grid.place_cursor(7, 1);
  before.grid.write(std::string(80, '7'));
  ScriptedConsole keyboard{key::q};

  EXPECT_EQ(
      run_difficulty_change(before.grid, keyboard, before.state.slot_file, before.state.edit_value),
      std::nullopt);

  // The 23 letters of the heading replace columns 30 to 52 and nothing else: 29 + 23 + 28 = 80.
  EXPECT_EQ(before.grid.row_text(6),
            std::string(29, '6') + "Difficulty Level Change" + std::string(28, '6'));
  // Four letters and sixteen blanks make up the 20 cleared columns, and the 60 sevens after them
  // stay. Without the blanking, a short name would leave the end of older text behind it.
  EXPECT_EQ(before.grid.row_text(7), "Lord" + std::string(16, ' ') + std::string(60, '7'));
}

TEST(DifficultyChange, EnterAsTheFirstKeyHandsBackTheStoredLevel) {
  AfterMenu before = slot1_difficulty();
  ScriptedConsole keyboard{key::enter};

  EXPECT_EQ(
      run_difficulty_change(before.grid, keyboard, before.state.slot_file, before.state.edit_value),
      3);

  EXPECT_EQ(before.state.edit_value, 3);
  EXPECT_EQ(first_menu_row + before.state.edit, 10);
  std::string rows = editor_rows;
  // Cuts the hint text but keeps the break before it, so row 25 is expected empty: Enter clears
  // the hint line, while the list stays on the screen.
  rows.erase(rows.rfind('\n') + 1);
  EXPECT_EQ(picture(before.grid), testing::demo_overview_lines() + rows);
  EXPECT_EQ(colour_picture(before.grid), std::string(24, '\n'));
}

TEST(DifficultyChange, QEndsWithNothingChosenAndNothingWritten) {
  AfterMenu before = slot1_difficulty();
  const auto files = before.files();
  // Up moves the highlight to another level before q, so the test also shows that a moved
  // highlight is dropped, not handed back, and that its colours are erased.
  ScriptedConsole keyboard{key::up, key::q};

  EXPECT_EQ(
      run_difficulty_change(before.grid, keyboard, before.state.slot_file, before.state.edit_value),
      std::nullopt);

  EXPECT_EQ(before.state.edit_value, 3);
  EXPECT_EQ(picture(before.grid), testing::demo_overview_lines() + editor_rows);
  EXPECT_EQ(colour_picture(before.grid), std::string(24, '\n'));
  EXPECT_EQ(before.files(), files);
}

// The overview refuses such a level; it reaches the editor only when the file changed after the
// overview read it, and the menu read it again.
TEST(DifficultyChange, ALevelOutsideTheTableNamesTheFileAndTheLevel) {
  // The table has levels 0 to 4: 5 is the first number past its end, -1 the first before its
  // start.
  for (const std::int16_t level : {std::int16_t{5}, std::int16_t{-1}, std::int16_t{7}}) {
    SCOPED_TRACE(level);
    AfterMenu before = slot1_difficulty();
    // Set directly in the state, because a slot file with such a level would not get past the
    // overview in the fixture.
    before.state.edit_value = level;
    const auto files = before.files();
    ScriptedConsole keyboard{key::enter};

    try {
      run_difficulty_change(before.grid, keyboard, before.state.slot_file, before.state.edit_value);
      // Reached only when the call returned normally; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "Subscript out of range: " + before.directory.slot_path(1) + " (difficulty level " +
                    std::to_string(level) + ")");
    }
    // The scripted Enter stays unread, since the level is checked before the editor waits for its
    // first key.
    EXPECT_TRUE(keyboard.screens().empty()) << "no key is waited for";
    EXPECT_EQ(before.files(), files);
  }
}

}  // namespace
}  // namespace varnhol
