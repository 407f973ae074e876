// The slot overview on real slot files: its lines, their edge cases, the failures while it is
// drawn, and its pointer.
#include "screens/slot_overview.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "overview_pictures.hpp"
#include "screen_pictures.hpp"
#include "slot_files.hpp"
#include "tables/failure.hpp"

namespace varnhol {
namespace {

using demo::SaveFields;
using testing::colour_picture;
using testing::demo_overview_rows;
using testing::joined;
using testing::picture;
using testing::ScriptedConsole;
using testing::TemporaryDirectory;
using testing::write_slots;
namespace key = testing::key;

using Slots = std::array<SaveFields, 4>;

// Slot 0 is handed its own demo fields, so all four slots are the plain demo ones whose lines
// demo_line gives. A test changes single entries of the returned copy before it writes the files.
Slots demo_slots() { return testing::demo_slots_with(0, demo::demo_slot(0)); }

// What a caller of the overview keeps: the folder it hands in and the slot it chose before.
struct OverviewCaller {
  std::string save_directory;
  // Not handed to run_slot_overview, which gets the folder alone. The tests look at it afterwards
  // to show that a choice comes back only as the return value.
  int save_slot = 0;
};

OverviewCaller state_for(const TemporaryDirectory& directory) {
  OverviewCaller state;
  state.save_directory = directory.save_directory();
  return state;
}

// The 80 bytes of a row holding `text`.
std::string row_of(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// The demo slots' lines as the bytes of the screen's character set.
std::string demo_line(int slot) {
  // The -1 asks for the rows without a pointer on any of them. The conversion is needed because
  // row_text gives one byte for each screen cell, while the expected rows spell letters such as é
  // in the source's own encoding.
  return testing::code_page_437_text(
      testing::demo_overview_rows(-1)[static_cast<std::size_t>(slot)]);
}

TEST(SlotOverview, ListsTheFourSlotsWithThePointerOnSlot0AndTheFileHint) {
  TemporaryDirectory directory;
  write_slots(directory, demo_slots());
  OverviewCaller state = state_for(directory);
  state.save_slot = 3;  // an earlier visit's slot does not matter
  Grid grid;
  ScriptedConsole keyboard{key::q};

  EXPECT_EQ(run_slot_overview(grid, keyboard, state.save_directory), std::nullopt);

  EXPECT_EQ(picture(keyboard.screens()[0]), joined(demo_overview_rows(0)));
  // One highlighted cell in the top left corner and nothing else: the 24 line ends separate the 25
  // rows, and the other 24 rows are empty.
  EXPECT_EQ(colour_picture(keyboard.screens()[0]), "#" + std::string(24, '\n'));
  EXPECT_EQ(state.save_slot, 3) << "the choice comes back only as the value";
}

struct LineCase {
  const char* what;
  // Applied to slot 1's demo fields before its file is written, so a case names only what differs
  // from the demo line.
  std::function<void(SaveFields&)> change;
  std::string line;
  // Bytes of slot 1's file. A smaller number cuts the file off inside or before later fields,
  // which then have to read as empty text or 0.
  std::size_t file_length = 4096;
};

TEST(SlotOverview, SummaryLineEdgeCases) {
  // The cases with a negative research target also shorten the leader name to "Ra". The line is
  // then 53 columns up to the research name plus 24 for the name, 77 in all, and stays on one row.
  // With the demo's 8-letter leader it would need 83 columns and wrap, which the row checks below
  // do not expect.
  const LineCase cases[] = {
      {"the example line",
       [](SaveFields& f) {
         // The player's civilization number picks which entry of civilizations the line is made
         // from, so the next statement has to fill entry 4 and no other.
         f.difficulty_level = 2, f.player_civilization = 4, f.research_target = 42;
         f.civilizations[4] = {"Mira", "Tollans", 500};
       },
       "  Prince Mira of the Tollans, has $ 500 , discovering Pottery"},
      {"research target 0 has no name", [](SaveFields& f) { f.research_target = 0; },
       "  King Ramesses of the Egyptians, has $ 4660 , discovering "},
      {"research target 66", [](SaveFields& f) { f.research_target = 66; },
       "  King Ramesses of the Egyptians, has $ 4660 , discovering Fusion Power"},
      {"research target 67", [](SaveFields& f) { f.research_target = 67; },
       "  King Ramesses of the Egyptians, has $ 4660 , discovering Future Technology"},
      {"research target 300", [](SaveFields& f) { f.research_target = 300; },
       "  King Ramesses of the Egyptians, has $ 4660 , discovering Future Technology"},
      {"research target 32767", [](SaveFields& f) { f.research_target = 32767; },
       "  King Ramesses of the Egyptians, has $ 4660 , discovering Future Technology"},
      {"research target -1",
       [](SaveFields& f) { f.research_target = -1, f.civilizations[3].leader_name = "Ra"; },
       "  King Ra of the Egyptians, has $ 4660 , discovering NOT DISCOVERING ANYTHING"},
      {"research target -32768",
       [](SaveFields& f) { f.research_target = -32768, f.civilizations[3].leader_name = "Ra"; },
       "  King Ra of the Egyptians, has $ 4660 , discovering NOT DISCOVERING ANYTHING"},
      {"treasury FF FF", [](SaveFields& f) { f.civilizations[3].treasury = 0xFFFF; },
       "  King Ramesses of the Egyptians, has $ 65535 , discovering Pottery"},
      {"treasury 00 80 has no minus sign",
       [](SaveFields& f) { f.civilizations[3].treasury = 0x8000; },
       "  King Ramesses of the Egyptians, has $ 32768 , discovering Pottery"},
      {"treasury 0", [](SaveFields& f) { f.civilizations[3].treasury = 0; },
       "  King Ramesses of the Egyptians, has $ 0 , discovering Pottery"},
      {"a 14-character leader name takes nothing of the next field",
       [](SaveFields& f) { f.civilizations[3].leader_name = "Ramesses the G"; },
       "  King Ramesses the G of the Egyptians, has $ 4660 , discovering Pottery"},
      {"escape and control bytes in a name are kept as bytes",
       [](SaveFields& f) { f.civilizations[3].civilization_name = "\x1b]0;x\x07\x82"; },
       "  King Ramesses of the \x1b]0;x\x07\x82, has $ 4660 , discovering Pottery"},
      {"a 100-byte file has no civilization name and no treasury",
       [](SaveFields& f) {
         // This entry's leader name ends exactly at byte 100: the 92-byte case below still shows 6
         // of its 14 letters, so the name starts at offset 86. Here the name is complete, and the
         // civilization name and treasury behind it are gone.
         f.player_civilization = 5;
         f.civilizations[5].leader_name = "Abcdefghijklmn";
       },
       "  King Abcdefghijklmn of the , has $ 0 , discovering Pottery", 100},
      {"a 92-byte file has a leader name only as far as it reaches",
       [](SaveFields& f) {
         // 92 - 86 leaves 6 letters, "Abcdef". The title and the research name still appear, as
         // their fields lie before the cut.
         f.player_civilization = 5;
         f.civilizations[5].leader_name = "Abcdefghijklmn";
       },
       "  King Abcdef of the , has $ 0 , discovering Pottery", 92},
  };

  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    Slots slots = demo_slots();
    c.change(slots[1]);
    write_slots(directory, slots);
    // Replaces the slot 1 file that write_slots has just made, this time with the case's own
    // length. It has to come after write_slots, which would otherwise overwrite the short file.
    demo::write_file(directory.slot_path(1), demo::make_save(slots[1], 1001, c.file_length));
    // Taken before the overview runs, so that the last check of the loop can compare the whole
    // file byte for byte.
    const auto before = demo::read_file(directory.slot_path(1));
    OverviewCaller state = state_for(directory);
    Grid grid;
    ScriptedConsole keyboard{key::q};

    EXPECT_EQ(run_slot_overview(grid, keyboard, state.save_directory), std::nullopt);

    // The first row compares equal to a line without a pointer because the overview takes its
    // pointer away before it returns. The rows of slots 0, 2 and 3 are checked to show that a cut
    // or odd slot 1 file does not disturb its neighbours.
    EXPECT_EQ(grid.row_text(1), row_of(demo_line(0)));
    EXPECT_EQ(grid.row_text(2), row_of(c.line));
    EXPECT_EQ(grid.row_text(3), row_of(demo_line(2)));
    EXPECT_EQ(grid.row_text(4), row_of(demo_line(3)));
    EXPECT_EQ(demo::read_file(directory.slot_path(1)), before) << "the overview only reads";
  }
}

TEST(SlotOverview, AMissingSlotShowsZerosAndIsCreatedEmpty) {
  TemporaryDirectory directory;
  write_slots(directory, demo_slots());
  std::filesystem::remove(directory.slot_path(2));
  OverviewCaller state = state_for(directory);
  Grid grid;
  ScriptedConsole keyboard{key::q};

  EXPECT_EQ(run_slot_overview(grid, keyboard, state.save_directory), std::nullopt);

  EXPECT_EQ(grid.row_text(2), row_of(demo_line(1)));
  // Zeros read as difficulty level 0, "Chief", and as empty names. The two blanks after the title
  // are the ones on either side of the empty leader name.
  EXPECT_EQ(grid.row_text(3), row_of("  Chief  of the , has $ 0 , discovering "));
  EXPECT_EQ(grid.row_text(4), row_of(demo_line(3)));
  ASSERT_TRUE(testing::file_exists(directory.slot_path(2)));
  // The file now exists but holds nothing: the zeros on the screen are not written into it.
  EXPECT_EQ(std::filesystem::file_size(directory.slot_path(2)), 0u);
}

// Builds the 96-column line: 72 columns up to the blank after "discovering", made of the 7-letter
// title, a 14-letter leader, a 12-letter civilization and a 5-digit treasury, then 24 columns for
// the research text.
SaveFields longest_line_slot() {
  SaveFields fields = demo::demo_slot(0);
  fields.difficulty_level = 4;
  fields.research_target = -7;
  // Replaces the entry the player's civilization number points to, as the line takes its names and
  // treasury from there.
  fields.civilizations[static_cast<std::size_t>(fields.player_civilization)] = {
      "Abcdefghijklmn", "Opqrstuvwxyz", 65535};
  return fields;
}

// The row of the one highlight cell on a screen, or 0 when there is none or more than one.
int pointer_row(const Grid& screen) {
  // Rows count from 1, so 0 is free to mean that no valid pointer was found.
  int found = 0;
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      if (!screen.at(row, column).is_highlight()) continue;
      // A second highlight, one outside column 1, or one on another character than the arrow also
      // gives 0, so a stray highlight fails a test instead of passing as a pointer.
      if (found != 0 || column != 1 || screen.at(row, column).byte != 0x10) return 0;
      found = row;
    }
  }
  return found;
}

TEST(SlotOverview, A96CharacterLineWrapsAndPushesLaterLinesAndTheirPointersDown) {
  TemporaryDirectory directory;
  Slots slots = demo_slots();
  slots[0] = longest_line_slot();
  write_slots(directory, slots);
  OverviewCaller state = state_for(directory);
  Grid grid;
  // Six keys make six waits, and the console keeps the screen of each one. The fourth down is
  // pressed when the pointer is already on the last slot.
  ScriptedConsole keyboard{key::down, key::down, key::down, key::down, key::up, key::q};

  EXPECT_EQ(run_slot_overview(grid, keyboard, state.save_directory), std::nullopt);

  // The last piece does not fit behind column 72 and starts row 2.
  EXPECT_EQ(picture(keyboard.screens()[0]),
            R"(► Emporer Abcdefghijklmn of the Opqrstuvwxyz, has $ 65535 , discovering
NOT DISCOVERING ANYTHING
  King Ramesses of the Egyptians, has $ 4660 , discovering Pottery
  Chief Ménélik of the Zulus, has $ 500 , discovering NOT DISCOVERING ANYTHING
  Emporer Stalin of the Russians, has $ 65535 , discovering Future Technology



















[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits)");
  // Slot 1's pointer stands where slot 1's line starts, and the wrapped text keeps its letters.
  EXPECT_EQ(picture(keyboard.screens()[1]),
            R"(  Emporer Abcdefghijklmn of the Opqrstuvwxyz, has $ 65535 , discovering
NOT DISCOVERING ANYTHING
► King Ramesses of the Egyptians, has $ 4660 , discovering Pottery
  Chief Ménélik of the Zulus, has $ 500 , discovering NOT DISCOVERING ANYTHING
  Emporer Stalin of the Russians, has $ 65535 , discovering Future Technology



















[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits)");
  // The pointer skips row 2, which holds the rest of slot 0's line. The fourth down leaves it on
  // row 5, and the up key then goes to row 4.
  const int pointer_rows[] = {1, 3, 4, 5, 5, 4};
  for (std::size_t wait = 0; wait < 6; ++wait) {
    EXPECT_EQ(pointer_row(keyboard.screens()[wait]), pointer_rows[wait]) << "at wait " << wait;
  }
  // The wrapped piece starts in column 1, the pointer's own column. Blanking that cell on the way
  // past would cost the line its first letter.
  EXPECT_EQ(grid.row_text(2), row_of("NOT DISCOVERING ANYTHING"));
}

TEST(SlotOverview, EachPointerStandsWhereItsSlotsLineStartsAndEnterChoosesThatSlot) {
  // An 89-column line as real saves have it: Emporer, a 12-letter leader, nothing discovered.
  SaveFields long_line = demo::demo_slot(3);
  long_line.research_target = -1;
  long_line.civilizations[7].leader_name = "Vladislavich";
  struct LayoutCase {
    const char* what;
    // Indexed by slot: true puts long_line into that slot in place of its demo fields.
    std::array<bool, 4> long_lines;
    // The row is 1 + slot + the number of long lines above it. With slots 1 and 3 long, slot 2
    // starts at 1 + 2 + 1 = 4 and slot 3 at 1 + 3 + 1 = 5; slot 3's own length does not move its
    // start.
    std::array<int, 4> first_rows;
  };
  const LayoutCase cases[] = {
      {"no long line", {false, false, false, false}, {1, 2, 3, 4}},
      {"slot 0 long", {true, false, false, false}, {1, 3, 4, 5}},
      {"slots 1 and 3 long", {false, true, false, true}, {1, 2, 4, 5}},
      {"slot 2 long", {false, false, true, false}, {1, 2, 3, 5}},
      {"every slot long", {true, true, true, true}, {1, 3, 5, 7}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    Slots slots = demo_slots();
    for (std::size_t slot = 0; slot < 4; ++slot) {
      if (c.long_lines[slot]) slots[slot] = long_line;
    }
    write_slots(directory, slots);
    for (int chosen = 0; chosen < 4; ++chosen) {
      OverviewCaller state = state_for(directory);
      Grid grid;
      // One down for each slot to pass, so slot 0 is chosen by Enter alone. The parentheses
      // matter: they ask for a count of equal keys, not a list of two elements.
      std::vector<KeyText> keys(static_cast<std::size_t>(chosen), key::down);
      keys.push_back(key::enter);
      ScriptedConsole keyboard(keys);

      EXPECT_EQ(run_slot_overview(grid, keyboard, state.save_directory), chosen);

      const int row = c.first_rows[static_cast<std::size_t>(chosen)];
      // The last kept screen is the one shown while Enter was awaited, so the pointer is still on
      // it. On the grid itself it has been erased by now.
      EXPECT_EQ(pointer_row(keyboard.screens().back()), row) << "slot " << chosen;
      // That row is where the chosen slot's own line starts.
      const char* const level[] = {"Lord", "King", "Chief", "Emporer"};
      // A long slot carries long_line and so its title, whichever slot it sits in. The other slots
      // keep their demo title, which differs from slot to slot and so tells the lines apart.
      const std::string starts = "  " +
                                 std::string(c.long_lines[static_cast<std::size_t>(chosen)]
                                                 ? "Emporer"
                                                 : level[static_cast<std::size_t>(chosen)]) +
                                 " ";
      EXPECT_EQ(grid.row_text(row).substr(0, starts.size()), starts) << "slot " << chosen;
      // Erasing the pointer on its way took no letter of any line.
      const Grid& first = keyboard.screens()[0];
      // Column 1 is left out because the first screen has the pointer there. The next check covers
      // that cell on its own.
      EXPECT_EQ(grid.row_text(1).substr(1), first.row_text(1).substr(1));
      EXPECT_EQ(grid.at(1, 1).byte, ' ');
      // Eight rows are enough for four lines of two rows each. The first screen had no pointer on
      // rows 2 to 8, so these must match in full.
      for (int r = 2; r <= 8; ++r) EXPECT_EQ(grid.row_text(r), first.row_text(r)) << "row " << r;
    }
  }
}

struct FailureCase {
  const char* what;  // also what the message names after the slot file
  int slot;
  std::function<void(SaveFields&)> change;
  // Where the cursor stands when the failure leaves the overview, which shows how much of the
  // failing line had been written.
  int cursor_row;
  int cursor_column;
};

// A bad civilization number stops the line before anything is written, at column 1. A bad
// difficulty level stops it after the two leading blanks, at column 3. The row is the slot's
// number plus 1, as no demo line wraps.
TEST(SlotOverview, ABadPlayerCivilizationOrDifficultyLevelStopsTheDrawing) {
  const FailureCase cases[] = {
      {"player civilization 9", 2, [](SaveFields& f) { f.player_civilization = 9; }, 3, 1},
      {"player civilization 8", 3, [](SaveFields& f) { f.player_civilization = 8; }, 4, 1},
      {"player civilization -1", 0, [](SaveFields& f) { f.player_civilization = -1; }, 1, 1},
      {"difficulty level 5", 1, [](SaveFields& f) { f.difficulty_level = 5; }, 2, 3},
      {"difficulty level -1", 3, [](SaveFields& f) { f.difficulty_level = -1; }, 4, 3},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " in slot " + std::to_string(c.slot));
    TemporaryDirectory directory;
    Slots slots = demo_slots();
    c.change(slots[static_cast<std::size_t>(c.slot)]);
    write_slots(directory, slots);
    OverviewCaller state = state_for(directory);
    Grid grid;
    ScriptedConsole keyboard{key::q};

    try {
      run_slot_overview(grid, keyboard, state.save_directory);
      // Reached only when nothing was thrown. It records the failure without throwing, so the
      // checks after the try block still run.
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::SubscriptOutOfRange);
      EXPECT_EQ(std::string(failure.what()),
                "Subscript out of range: " + directory.slot_path(c.slot) + " (" + c.what + ")");
    }
    EXPECT_TRUE(keyboard.screens().empty()) << "no key is waited for";
    // Lines drawn before the failure stay on the screen: with slot 2 bad, rows 1 and 2 hold slots
    // 0 and 1.
    for (int slot = 0; slot < c.slot; ++slot) {
      EXPECT_EQ(grid.row_text(slot + 1), row_of(demo_line(slot)));
    }
    // The failing slot's line has at most its two leading blanks; nothing below, no hint line.
    for (int row = c.slot + 1; row <= screen_rows; ++row) {
      EXPECT_EQ(grid.row_text(row), std::string(80, ' ')) << "row " << row;
    }
    // The two leading blanks look the same as a cleared row, so only the cursor tells whether they
    // were written.
    EXPECT_EQ(grid.cursor_row(), c.cursor_row);
    EXPECT_EQ(grid.cursor_column(), c.cursor_column);
  }
}

TEST(SlotOverview, AMissingSaveDirectoryStopsAtSlot0OnTheClearedScreen) {
  TemporaryDirectory directory;
  OverviewCaller state;
  // The folder is never created, so opening the first slot file already fails.
  state.save_directory = directory.path() + "/absent/";
  Grid grid;
  grid.clear();
  // Gives the screen something to lose. Without this text, the empty picture below would not show
  // that the overview clears the screen before it reads slot 0.
  grid.write("from before");
  ScriptedConsole keyboard{key::q};

  try {
    run_slot_overview(grid, keyboard, state.save_directory);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::PathNotFound);
    // The folder text is put straight in front of the file name with nothing added between them,
    // so it has to bring its own separator.
    EXPECT_EQ(failure.path(), state.save_directory + "CIVIL0.SVE");
  }
  EXPECT_EQ(picture(grid), std::string(24, '\n'));
  // A missing slot file is created, but a missing folder is not.
  EXPECT_FALSE(testing::file_exists(state.save_directory));
}

TEST(SlotOverview, EnterChoosesTheSlotUnderThePointer) {
  TemporaryDirectory directory;
  write_slots(directory, demo_slots());
  OverviewCaller state = state_for(directory);
  Grid grid;
  ScriptedConsole keyboard{key::down, key::P, key::down, key::H, key::enter};

  EXPECT_EQ(run_slot_overview(grid, keyboard, state.save_directory), 2);

  EXPECT_EQ(state.save_slot, 0) << "the choice comes back only as the value";
  // Enter takes away the pointer and the hint line too: the bottom row is empty again and just the
  // four summary lines are left.
  EXPECT_EQ(picture(grid), testing::demo_overview_lines() + std::string(20, '\n'));
  EXPECT_EQ(colour_picture(grid).find('#'), std::string::npos);
}

TEST(SlotOverview, EveryVisitClearsTheScreenAndReadsTheFilesAgain) {
  TemporaryDirectory directory;
  Slots slots = demo_slots();
  write_slots(directory, slots);
  OverviewCaller state = state_for(directory);
  // A grid with leftovers on it. The first screen must still equal the one drawn on a fresh grid.
  Grid grid = testing::scribbled_grid();
  ScriptedConsole first{key::down, key::enter};
  EXPECT_EQ(run_slot_overview(grid, first, state.save_directory), 1);
  EXPECT_EQ(picture(first.screens()[0]), joined(demo_overview_rows(0)));

  // Level 0 turns the title of slot 1 from "King" into "Chief". The second visit shows it only if
  // it reads the file again instead of keeping what the first visit read.
  slots[1].difficulty_level = 0;
  write_slots(directory, slots);
  ScriptedConsole second{key::q};
  // The same grid is used again, so this visit also starts on the first one's remains.
  EXPECT_EQ(run_slot_overview(grid, second, state.save_directory), std::nullopt);
  EXPECT_EQ(grid.row_text(2),
            row_of("  Chief Ramesses of the Egyptians, has $ 4660 , discovering Pottery"));
  // The first visit ended on slot 1, and that choice must not carry over.
  EXPECT_EQ(second.screens()[0].at(1, 1).byte, 0x10) << "the pointer starts on slot 0 again";
}

}  // namespace
}  // namespace varnhol
