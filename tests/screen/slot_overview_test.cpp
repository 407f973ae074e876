// The slot overview on real slot files: its lines, their edge cases, the failures while it is
// drawn, and its pointer.
#include "screen/slot_overview.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "shell/failure.hpp"
#include "test_support.hpp"

namespace varnhol {
namespace {

using demo::SaveFields;
using testing::colour_picture;
using testing::picture;
using testing::ScriptedKeyboard;
using testing::TemporaryDirectory;
namespace key = testing::key;

using Slots = std::array<SaveFields, 4>;

// The index is the slot number, and `demo_line` holds the expected line under the same index. Each
// call returns a fresh array, so a test can change one slot and leave the other three as known
// neighbours.
Slots demo_slots() {
  return {demo::demo_slot(0), demo::demo_slot(1), demo::demo_slot(2), demo::demo_slot(3)};
}

// Writes all four files, overwriting what is there. The second argument of `make_save` runs from
// 1000 to 1003 by slot, and a test that rewrites one file passes the same number again.
void write_slots(const TemporaryDirectory& directory, const Slots& slots) {
  for (int slot = 0; slot < 4; ++slot) {
    demo::write_file(directory.slot_path(slot),
                     demo::make_save(slots[static_cast<std::size_t>(slot)],
                                     1000 + static_cast<std::uint32_t>(slot)));
  }
}

// Sets only the directory. The other members keep their defaults, so a test that needs a
// particular `save_slot` beforehand has to set it.
RunState state_for(const TemporaryDirectory& directory) {
  RunState state;
  state.save_directory = directory.save_directory();
  return state;
}

// The 80 bytes of a row holding `text`.
std::string row_of(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// Without padding and in the screen's own bytes, where \x82 is é; compare these with `row_text`,
// while `picture` gives UTF-8. The two leading blanks matter: the pointer is drawn over the first,
// and both are blank again once the overview has returned. A hex escape takes in every hex digit
// that follows, so a letter from a to f could not stand directly behind \x82 here.
const std::string demo_line[4] = {
    "  Lord Caesar of the Romans, has $ 120 , discovering Monarchy",
    "  King Ramesses of the Egyptians, has $ 4660 , discovering Pottery",
    "  Chief M\x82n\x82lik of the Zulus, has $ 500 , discovering NOT DISCOVERING ANYTHING",
    "  Emporer Stalin of the Russians, has $ 65535 , discovering Future Technology",
};

TEST(SlotOverview, ListsTheFourSlotsWithThePointerOnSlot0AndTheFileHint) {
  TemporaryDirectory directory;
  write_slots(directory, demo_slots());
  RunState state = state_for(directory);
  state.save_slot = 3;  // an earlier visit's slot does not matter
  Grid grid;
  ScriptedKeyboard keyboard{key::q};

  // No slot is the result of quitting, as opposed to slot 0, which would be a choice.
  EXPECT_EQ(run_slot_overview(grid, keyboard, state), std::nullopt);

  // The screen is taken from the keyboard, which keeps one for each wait, because the pointer is
  // gone from the grid by the time the call returns.
  EXPECT_EQ(picture(keyboard.screens()[0]),
            R"(► Lord Caesar of the Romans, has $ 120 , discovering Monarchy
  King Ramesses of the Egyptians, has $ 4660 , discovering Pottery
  Chief Ménélik of the Zulus, has $ 500 , discovering NOT DISCOVERING ANYTHING
  Emporer Stalin of the Russians, has $ 65535 , discovering Future Technology




















[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits)");
  // A # stands for a highlighted cell and 24 line ends separate 25 rows, so this says that the
  // pointer's cell in row 1, column 1 is the only highlighted one.
  EXPECT_EQ(colour_picture(keyboard.screens()[0]), "#" + std::string(24, '\n'));
  // Quitting does not bring back the 3 from above: the overview sets `save_slot` to its starting
  // slot even when nothing is chosen.
  EXPECT_EQ(state.save_slot, 0);
}

// `change` is applied to the fields of demo slot 1, King Ramesses, so a case names only what
// differs from that slot. `line` is the expected text before `row_of` pads it to 80 bytes.
struct LineCase {
  const char* what;
  std::function<void(SaveFields&)> change;
  std::string line;
  // Cases about short files give a smaller length; the others leave it out and get this one.
  std::size_t file_length = 4096;
};

// Covers where each part of the line switches its form: research targets below 0, at 0, at 66 and
// from 67 on, treasuries on both sides of the sign bit, names that fill their field, and files
// that end before a field does.
TEST(SlotOverview, SummaryLineEdgeCases) {
  const LineCase cases[] = {
      {"the example line",
       [](SaveFields& f) {
         // The name and treasury come from the entry that `player_civilization` selects, so the
         // index 4 in the next line has to match the 4 here.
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
         // The two short files fit together: 92 bytes leave 6 of the 14 name characters, so this
         // civilization's name starts at offset 86, and 86 + 14 = 100 is exactly where the longer
         // file ends. Another civilization would need other lengths.
         f.player_civilization = 5;
         f.civilizations[5].leader_name = "Abcdefghijklmn";
       },
       "  King Abcdefghijklmn of the , has $ 0 , discovering Pottery", 100},
      {"a 92-byte file has a leader name only as far as it reaches",
       [](SaveFields& f) {
         // Bytes 86 to 91 are the last six of the file and give "Abcdef". The civilization name
         // and the treasury lie beyond the end and count as empty and 0, without a failure.
         f.player_civilization = 5;
         f.civilizations[5].leader_name = "Abcdefghijklmn";
       },
       "  King Abcdef of the , has $ 0 , discovering Pottery", 92},
  };

  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A directory for each case keeps a file left by one case from being read by the next.
    TemporaryDirectory directory;
    Slots slots = demo_slots();
    c.change(slots[1]);
    write_slots(directory, slots);
    // Replaces the file that `write_slots` has just written, now with the length of the case. For
    // a case without a length of its own the fields and the number 1001 are the same as before.
    demo::write_file(directory.slot_path(1), demo::make_save(slots[1], 1001, c.file_length));
    // Has to be read after the last write and before the overview runs, or the comparison at the
    // end would prove nothing.
    const auto before = demo::read_file(directory.slot_path(1));
    RunState state = state_for(directory);
    Grid grid;
    ScriptedKeyboard keyboard{key::q};

    EXPECT_EQ(run_slot_overview(grid, keyboard, state), std::nullopt);

    // The neighbours are checked too, so that a short file or odd bytes in slot 1 cannot shift or
    // spoil the lines around it.
    EXPECT_EQ(grid.row_text(1), row_of(demo_line[0]));
    EXPECT_EQ(grid.row_text(2), row_of(c.line));
    EXPECT_EQ(grid.row_text(3), row_of(demo_line[2]));
    EXPECT_EQ(grid.row_text(4), row_of(demo_line[3]));
    EXPECT_EQ(demo::read_file(directory.slot_path(1)), before) << "the overview only reads";
  }
}

// With every field at zero the line still has its fixed words: level 0 gives Chief, both names are
// empty, the treasury is 0 and research target 0 has no name. The slots after the missing one are
// listed as usual.
TEST(SlotOverview, AMissingSlotShowsZerosAndIsCreatedEmpty) {
  TemporaryDirectory directory;
  write_slots(directory, demo_slots());
  std::filesystem::remove(directory.slot_path(2));
  RunState state = state_for(directory);
  Grid grid;
  ScriptedKeyboard keyboard{key::q};

  EXPECT_EQ(run_slot_overview(grid, keyboard, state), std::nullopt);

  EXPECT_EQ(grid.row_text(2), row_of(demo_line[1]));
  EXPECT_EQ(grid.row_text(3), row_of("  Chief  of the , has $ 0 , discovering "));
  EXPECT_EQ(grid.row_text(4), row_of(demo_line[3]));
  // An assertion that ends the test, because `file_size` throws when the file does not exist.
  ASSERT_TRUE(testing::file_exists(directory.slot_path(2)));
  EXPECT_EQ(std::filesystem::file_size(directory.slot_path(2)), 0u);
}

// Every part has its greatest length. The text up to and including "discovering " takes 10 + 14 +
// 8 + 12 + 8 + 5 + 15 = 72 columns, and "NOT DISCOVERING ANYTHING" adds 24, which makes 96. Any
// negative research target gives that last text.
SaveFields longest_line_slot() {
  SaveFields fields = demo::demo_slot(0);
  fields.difficulty_level = 4;
  fields.research_target = -7;
  fields.civilizations[0] = {"Abcdefghijklmn", "Opqrstuvwxyz", 65535};
  return fields;
}

// The text wraps but the pointer does not know it: its row is the slot number plus 1, whatever is
// printed there. Slot 3 is therefore pointed at on row 4, where slot 2's line stands.
TEST(SlotOverview, A96CharacterLineWrapsAndPushesLaterLinesDownWhileThePointerKeepsRows1To4) {
  TemporaryDirectory directory;
  Slots slots = demo_slots();
  slots[0] = longest_line_slot();
  write_slots(directory, slots);
  RunState state = state_for(directory);
  Grid grid;
  // Six keys give six recorded screens. The fourth Down is pressed on the last slot and must leave
  // the pointer there, not take it round to slot 0.
  ScriptedKeyboard keyboard{key::down, key::down, key::down, key::down, key::up, key::q};

  EXPECT_EQ(run_slot_overview(grid, keyboard, state), std::nullopt);

  // The last piece does not fit behind column 72 and starts row 2.
  EXPECT_EQ(picture(keyboard.screens()[0]),
            R"(► Emporer Abcdefghijklmn of the Opqrstuvwxyz, has $ 65535 , discovering
NOT DISCOVERING ANYTHING
  King Ramesses of the Egyptians, has $ 4660 , discovering Pottery
  Chief Ménélik of the Zulus, has $ 500 , discovering NOT DISCOVERING ANYTHING
  Emporer Stalin of the Russians, has $ 65535 , discovering Future Technology



















[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits)");
  // The pointer stands on row 2 for slot 1, over the wrapped text.
  EXPECT_EQ(picture(keyboard.screens()[1]),
            R"(  Emporer Abcdefghijklmn of the Opqrstuvwxyz, has $ 65535 , discovering
►OT DISCOVERING ANYTHING
  King Ramesses of the Egyptians, has $ 4660 , discovering Pottery
  Chief Ménélik of the Zulus, has $ 500 , discovering NOT DISCOVERING ANYTHING
  Emporer Stalin of the Russians, has $ 65535 , discovering Future Technology



















[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits)");
  const int pointer_rows[] = {1, 2, 3, 4, 4, 3};
  for (std::size_t wait = 0; wait < 6; ++wait) {
    const std::string colours = colour_picture(keyboard.screens()[wait]);
    EXPECT_EQ(colours.find('#'), colours.find_last_of('#')) << "one pointer at wait " << wait;
    // Turns the place of the # into a row by counting the line ends before it: two of them mean
    // row 3.
    int row = 1;
    for (std::size_t k = 0; k < colours.find('#'); ++k) row += colours[k] == '\n';
    EXPECT_EQ(row, pointer_rows[wait]) << "at wait " << wait;
    // 0x10 is the byte that `picture` shows as ►, always in column 1.
    EXPECT_EQ(keyboard.screens()[wait].at(row, 1).byte, 0x10);
  }
  // Leaving a row puts a blank in column 1, not the character that stood there before, so the N of
  // NOT stays lost.
  EXPECT_EQ(grid.row_text(2), row_of(" OT DISCOVERING ANYTHING"));
}

// The cursor position tells how far the drawing came before the failure: column 1 means nothing of
// the slot's line was written, column 3 means its two blanks were.
struct FailureCase {
  const char* what;  // also what the message names after the slot file
  int slot;
  std::function<void(SaveFields&)> change;
  int cursor_row;
  int cursor_column;
};

// The player civilization is looked up before anything of the line is written, the difficulty
// level only after the two blanks. Level 4 is still Emporer in the demo slots, so 5 is the first
// one too high.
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
    RunState state = state_for(directory);
    Grid grid;
    ScriptedKeyboard keyboard{key::q};

    try {
      run_slot_overview(grid, keyboard, state);
      // Reached only when nothing was thrown; without it the test would pass over a missing
      // failure in the handler's checks.
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::SubscriptOutOfRange);
      EXPECT_EQ(std::string(failure.what()),
                "Subscript out of range: " + directory.slot_path(c.slot) + " (" + c.what + ")");
    }
    // All four lines are drawn before the first wait, so a failure in any slot comes before a key
    // is read.
    EXPECT_TRUE(keyboard.screens().empty()) << "no key is waited for";
    // Slots before the bad one are already on the screen and stay there; slot n is on row n + 1.
    for (int slot = 0; slot < c.slot; ++slot) {
      EXPECT_EQ(grid.row_text(slot + 1), row_of(demo_line[slot]));
    }
    // The failing slot's line has at most its two leading blanks; nothing below, no hint line.
    for (int row = c.slot + 1; row <= screen_rows; ++row) {
      EXPECT_EQ(grid.row_text(row), std::string(80, ' ')) << "row " << row;
    }
    EXPECT_EQ(grid.cursor_row(), c.cursor_row);
    EXPECT_EQ(grid.cursor_column(), c.cursor_column);
  }
}

TEST(SlotOverview, AMissingSaveDirectoryStopsAtSlot0OnTheClearedScreen) {
  TemporaryDirectory directory;
  RunState state;
  // The parent exists but this directory does not. The closing slash is needed, as the file name
  // is appended directly.
  state.save_directory = directory.path() + "/absent/";
  Grid grid;
  grid.clear();
  // Text that must be gone afterwards, which shows that the screen is cleared before the first
  // file is opened.
  grid.write("from before");
  ScriptedKeyboard keyboard{key::q};

  try {
    run_slot_overview(grid, keyboard, state);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::PathNotFound);
    EXPECT_EQ(failure.path(), state.save_directory + "CIVIL0.SVE");
  }
  EXPECT_EQ(picture(grid), std::string(24, '\n'));
  // A missing slot file is created, a missing directory is not.
  EXPECT_FALSE(testing::file_exists(state.save_directory));
}

TEST(SlotOverview, EnterChoosesTheSlotUnderThePointer) {
  TemporaryDirectory directory;
  write_slots(directory, demo_slots());
  RunState state = state_for(directory);
  Grid grid;
  // The letters P and H move like Down and Up, so the pointer goes over slots 1, 2, 3 and back to
  // 2 before Enter.
  ScriptedKeyboard keyboard{key::down, key::P, key::down, key::H, key::enter};

  EXPECT_EQ(run_slot_overview(grid, keyboard, state), 2);

  EXPECT_EQ(state.save_slot, 2);
  // A choice takes the pointer and the hint line away but leaves the list. The four lines end in 4
  // line ends, and 20 more make the 24 of a full screen.
  EXPECT_EQ(picture(grid), R"(  Lord Caesar of the Romans, has $ 120 , discovering Monarchy
  King Ramesses of the Egyptians, has $ 4660 , discovering Pottery
  Chief Ménélik of the Zulus, has $ 500 , discovering NOT DISCOVERING ANYTHING
  Emporer Stalin of the Russians, has $ 65535 , discovering Future Technology
)" + std::string(20, '\n'));
  EXPECT_EQ(colour_picture(grid).find('#'), std::string::npos);
}

TEST(SlotOverview, EveryVisitClearsTheScreenAndReadsTheFilesAgain) {
  TemporaryDirectory directory;
  Slots slots = demo_slots();
  write_slots(directory, slots);
  RunState state = state_for(directory);
  Grid grid;
  grid.clear();
  grid.set_highlight_colours();
  // Fills every cell with a highlighted x, so anything the overview fails to clear would show in
  // the first picture.
  for (int row = 1; row <= screen_rows; ++row) {
    grid.place_cursor(row, 1);
    grid.write(std::string(80, 'x'));
  }
  ScriptedKeyboard first{key::down, key::enter};
  EXPECT_EQ(run_slot_overview(grid, first, state), 1);
  EXPECT_EQ(picture(first.screens()[0]),
            R"(► Lord Caesar of the Romans, has $ 120 , discovering Monarchy
  King Ramesses of the Egyptians, has $ 4660 , discovering Pottery
  Chief Ménélik of the Zulus, has $ 500 , discovering NOT DISCOVERING ANYTHING
  Emporer Stalin of the Russians, has $ 65535 , discovering Future Technology




















[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits)");

  // Changes the file between two visits with the same grid and state. Level 0 turns King into
  // Chief, which a list remembered from the first visit would miss.
  slots[1].difficulty_level = 0;
  write_slots(directory, slots);
  // The first visit left `save_slot` at 1, so a pointer on row 1 now shows that the old choice is
  // not taken up.
  ScriptedKeyboard second{key::q};
  EXPECT_EQ(run_slot_overview(grid, second, state), std::nullopt);
  EXPECT_EQ(grid.row_text(2),
            row_of("  Chief Ramesses of the Egyptians, has $ 4660 , discovering Pottery"));
  EXPECT_EQ(second.screens()[0].at(1, 1).byte, 0x10) << "the pointer starts on slot 0 again";
}

}  // namespace
}  // namespace varnhol
