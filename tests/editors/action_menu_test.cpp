// The action menu over the slot overview: its lines, its pointer, what it blanks and the edit
// state it hands to the editors.
#include "screens/action_menu.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "editors/edits.hpp"
#include "overview_pictures.hpp"
#include "screen_pictures.hpp"
#include "screens/slot_overview.hpp"
#include "slot_files.hpp"

namespace varnhol {
namespace {

using demo::SaveFields;
using testing::colour_picture;
using testing::picture;
using testing::ScriptedConsole;
using testing::TemporaryDirectory;
namespace key = testing::key;

// Four demo slots, slot 1 replaced by `slot1`.
void write_slots(const TemporaryDirectory& directory, const SaveFields& slot1) {
  testing::write_slots(directory, testing::demo_slots_with(1, slot1));
}

// The screen and the state as the overview leaves them after Enter on slot 1.
struct AfterOverview {
  TemporaryDirectory directory;
  StartedEdit state;
  Grid grid;

  explicit AfterOverview(const SaveFields& slot1 = demo::demo_slot(1)) {
    write_slots(directory, slot1);
    state.save_directory = directory.save_directory();
    ScriptedConsole keyboard{key::down, key::enter};
    // Down followed by Enter has to pick slot 1, or the rest of the fixture would start from the
    // wrong slot. It throws because gtest's ASSERT macros return from the function they stand in,
    // which a constructor does not allow.
    if (run_slot_overview(grid, keyboard, state.save_directory) != 1)
      throw std::runtime_error("no slot 1");
    state.save_slot = 1;
  }

  // Empty until menu_row_chosen has run, and empty as well when that run ended with q.
  std::optional<MenuChoice> choice;  // what the action menu handed back
};

// The action menu as the main loop runs it, over the edits' lines, its choice recorded in the
// state. Gives the chosen row.
std::optional<int> menu_row_chosen(AfterOverview& before, Console& console) {
  // The choice is kept in `before` because stored_word needs its summary after this function has
  // returned.
  before.choice = run_action_menu(before.grid, console, before.state.save_directory,
                                  before.state.save_slot, edit_menu_lines);
  // On q no edit is started, so the state stays as the overview left it.
  if (!before.choice) return std::nullopt;
  before.state = start_edit(before.state.save_directory, before.state.save_slot, *before.choice);
  // The index counts from 0, so 0, 1 and 2 give rows 10, 11 and 12.
  return first_menu_row + before.choice->index;
}

// The word the chosen row edits, as the menu read it.
std::int16_t stored_word(const AfterOverview& before) {
  // Call this only after a row was chosen: `choice` is dereferenced without a check.
  const Summary& summary = before.choice->summary;
  // The order must follow the menu's rows, since the chosen index picks the word: 0 the level, 1
  // the civilization, 2 the research target.
  const std::array words{summary.difficulty_level, summary.player_civilization,
                         summary.research_target};
  return words.at(static_cast<std::size_t>(before.choice->index));
}

// Rows 1 to 5 of the picture, with no line break after row 5. Text appended to it therefore starts
// with a line break, and five of them lead to row 10.
const std::string overview_lines = testing::demo_overview_lines();

TEST(ActionMenu, WritesItsThreeLinesUnderTheOverviewWithThePointerOnRow10) {
  AfterOverview before;
  ScriptedConsole keyboard{key::q};

  EXPECT_EQ(menu_row_chosen(before, keyboard), std::nullopt);

  // screens()[0] is the screen at the first wait, before any key has had an effect. The raw string
  // opens with the break that ends row 5, then come four empty rows, the three menu rows, twelve
  // empty rows and the hint on row 25.
  EXPECT_EQ(picture(keyboard.screens()[0]), overview_lines + R"(




         ► Change Difficulty Level
           Change Race
           Change Discovery












[Enter] Selects item, [↑↓] Moves pointer, [q] Quits)");
  // A colour picture marks highlighted cells with # and leaves out what follows the last mark on a
  // row. Nine breaks lead to row 10, the mark stands in column 10, and fifteen more breaks
  // complete the 25 rows.
  EXPECT_EQ(colour_picture(keyboard.screens()[0]),
            std::string(9, '\n') + ".........#" + std::string(15, '\n'));
}

TEST(ActionMenu, EnterAsTheFirstKeyChoosesRow10WithTheStoredLevel) {
  AfterOverview before;
  ScriptedConsole keyboard{key::enter};

  EXPECT_EQ(menu_row_chosen(before, keyboard), 10);

  // The state must agree with the returned row: edit 0 is row 10, and the value to edit is the
  // level 3 that slot 1 holds.
  EXPECT_EQ(first_menu_row + before.state.edit, 10);
  EXPECT_EQ(stored_word(before), 3);
  EXPECT_EQ(before.state.edit_value, 3);
  EXPECT_EQ(before.state.save_slot, 1);
}

TEST(ActionMenu, ThePointerStopsAtRows10And12AndOtherKeysRedrawItInPlace) {
  struct Walk {
    std::vector<KeyText> keys;  // ending with Enter
    std::vector<int> rows;      // the pointer's row after each key before Enter
  };
  // The first two walks push against both ends, so the row repeats there instead of wrapping. The
  // third sends keys that must neither move the pointer nor end the menu, key::Q among them. The
  // last goes 11, 12, 11.
  const Walk walks[] = {
      {{key::up, key::H, key::enter}, {10, 10}},
      {{key::down, key::down, key::down, key::P, key::enter}, {11, 12, 12, 12}},
      {{key::down, key::Q, key::left, key::right, key::escape, key::f1, KeyText::ordinary('x'),
        key::home, key::enter},
       {11, 11, 11, 11, 11, 11, 11, 11}},
      {{key::P, key::P, key::H, key::enter}, {11, 12, 11}},
  };
  for (const Walk& walk : walks) {
    SCOPED_TRACE(::testing::PrintToString(walk.rows));
    AfterOverview before;
    ScriptedConsole keyboard(walk.keys);

    const auto chosen = menu_row_chosen(before, keyboard);
    EXPECT_EQ(chosen, walk.rows.back());
    EXPECT_EQ(first_menu_row + before.state.edit, walk.rows.back());

    const Grid& first = keyboard.screens()[0];
    // Screen 0 is the one before any key, so screen n shows the effect of key n, whose row is
    // rows[n - 1]. For three keys ending with Enter, screens 1 and 2 are compared with rows[0] and
    // rows[1].
    for (std::size_t wait = 1; wait < keyboard.screens().size(); ++wait) {
      const Grid& screen = keyboard.screens()[wait];
      const int row = walk.rows[wait - 1];
      // The breaks before and after the mark add up to 24: for row 11 they are 10 and 14.
      EXPECT_EQ(colour_picture(screen), std::string(static_cast<std::size_t>(row - 1), '\n') +
                                            ".........#" +
                                            std::string(static_cast<std::size_t>(25 - row), '\n'))
          << "at wait " << wait;
      EXPECT_EQ(screen.at(row, 10).byte, 0x10);
      // The rows the pointer has left must hold an untouched cell, in colours as well as in
      // character.
      for (int other = 10; other <= 12; ++other) {
        if (other != row) {
          EXPECT_EQ(screen.at(other, 10), Cell{}) << "row " << other;
        }
      }
      EXPECT_EQ(screen.row_text(25), first.row_text(25)) << "the hint line is written once";
    }
  }
}

TEST(ActionMenu, EnterBlanksColumns1To79OfRows10To12AndLeavesColumn80) {
  AfterOverview before;
  // What an earlier screen might have left on those rows.
  for (int row = 10; row <= 12; ++row) {
    before.grid.place_cursor(row, 1);
    before.grid.write("left over");
    // These four letters fill columns 76 to 79, so the Z lands in column 80, just outside what
    // Enter blanks.
    before.grid.place_cursor(row, 76);
    before.grid.write("abcd");
    // Highlighting the Z lets the test see that its colours survive too, not just the letter.
    before.grid.set_highlight_colours();
    before.grid.write("Z");
    before.grid.set_normal_colours();
  }
  ScriptedConsole keyboard{key::down, key::enter};

  EXPECT_EQ(menu_row_chosen(before, keyboard), 11);

  for (int row = 10; row <= 12; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    for (int column = 1; column <= 79; ++column) {
      EXPECT_EQ(before.grid.at(row, column), Cell{}) << "column " << column;
    }
    EXPECT_EQ(before.grid.at(row, 80), (Cell{'Z', 14, 1}));
  }
  // Thirteen breaks after row 12 reach row 25 with nothing on it: Enter takes the hint line away
  // as well, whereas q leaves it standing.
  EXPECT_EQ(picture(before.grid), overview_lines + std::string(5, '\n') + std::string(79, ' ') +
                                      "Z\n" + std::string(79, ' ') + "Z\n" + std::string(79, ' ') +
                                      "Z" + std::string(13, '\n'));
}

TEST(ActionMenu, SetsTheEditStateOfTheChosenRow) {
  struct StateCase {
    std::int16_t research_target;
    std::vector<KeyText> keys;
    int menu_row;
    std::int16_t stored_word;
    std::int16_t edit_value;
  };
  // Only the research target is adjusted on its way to edit_value: above 67 it becomes 67, so 300
  // gives 67, and below 0 it becomes 68, so -5 gives 68. The stored word keeps the number from the
  // file.
  const StateCase cases[] = {
      {42, {key::enter}, 10, 2, 2},
      {42, {key::down, key::enter}, 11, 5, 5},
      {66, {key::down, key::down, key::enter}, 12, 66, 66},
      {67, {key::down, key::down, key::enter}, 12, 67, 67},
      {300, {key::down, key::down, key::enter}, 12, 300, 67},
      {-5, {key::down, key::down, key::enter}, 12, -5, 68},
      {-32768, {key::down, key::down, key::enter}, 12, -32768, 68},
      {0, {key::down, key::down, key::enter}, 12, 0, 0},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE("research target " + std::to_string(c.research_target) + ", menu row " +
                 std::to_string(c.menu_row));
    SaveFields slot1 = demo::demo_slot(1);
    // Level 2, civilization 5 and the research targets all differ, so a row that picked up its
    // neighbour's word would fail.
    slot1.difficulty_level = 2;
    slot1.player_civilization = 5;
    slot1.research_target = c.research_target;
    AfterOverview before(slot1);
    ScriptedConsole keyboard(c.keys);

    EXPECT_EQ(menu_row_chosen(before, keyboard), c.menu_row);
    EXPECT_EQ(first_menu_row + before.state.edit, c.menu_row);
    EXPECT_EQ(stored_word(before), c.stored_word);
    EXPECT_EQ(before.state.edit_value, c.edit_value);
  }
}

TEST(ActionMenu, ReadsTheChosenSlotAgain) {
  AfterOverview before;
  SaveFields changed = demo::demo_slot(1);
  changed.difficulty_level = 0;
  // The overview has already run in the constructor and saw level 3. Changing the file only now
  // means that an edit value of 0 can come from nowhere but a second read.
  write_slots(before.directory, changed);
  ScriptedConsole keyboard{key::enter};

  EXPECT_EQ(menu_row_chosen(before, keyboard), 10);
  EXPECT_EQ(before.state.edit_value, 0);
}

TEST(ActionMenu, QEndsWithThePointerErasedTheHintLineStandingAndNothingWritten) {
  AfterOverview before;
  std::vector<std::vector<unsigned char>> files;
  for (int slot = 0; slot < 4; ++slot) {
    files.push_back(demo::read_file(before.directory.slot_path(slot)));
  }
  // Down first, so that q has to erase the pointer from row 11, not from where it started.
  ScriptedConsole keyboard{key::down, key::q};

  EXPECT_EQ(menu_row_chosen(before, keyboard), std::nullopt);

  EXPECT_EQ(picture(before.grid), overview_lines + R"(




           Change Difficulty Level
           Change Race
           Change Discovery












[Enter] Selects item, [↑↓] Moves pointer, [q] Quits)");
  // Twenty-four breaks and no mark: 25 rows without a highlighted cell.
  EXPECT_EQ(colour_picture(before.grid), std::string(24, '\n'));
  for (int slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(demo::read_file(before.directory.slot_path(slot)),
              files[static_cast<std::size_t>(slot)]);
  }
}

}  // namespace
}  // namespace varnhol
