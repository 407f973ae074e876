// The race change over what the action menu leaves.
#include "editors/race_change.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Slot 1 of the demo saves, whose player runs civilization 3, with an empty name for
// civilization 4 and a code-page-437 letter in civilization 6's name.
demo::SaveFields slot1_fields(std::int16_t player_civilization = 3) {
  demo::SaveFields fields = demo::demo_slot(1);
  fields.player_civilization = player_civilization;
  fields.civilizations[4].civilization_name = "";
  fields.civilizations[6].civilization_name = "G\x81rkhas";
  return fields;
}

const char* const race_names[] = {"", "Babylonians", "Germans",    "Egyptians",
                                  "", "Greeks",      "G\x81rkhas", "Russians"};

// Slot 1's player runs civilization 3, so the overview's rows are those of the demo slots.
const std::string overview_rows = testing::demo_overview_lines();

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
  AfterMenu before(slot1_fields(), 1, 11);
  ScriptedConsole keyboard{key::right, key::q};

  EXPECT_EQ(run_race_change(before.grid, keyboard, before.state.save_directory,
                            before.state.save_slot, before.state.edit_value),
            std::nullopt);

  // Civilization 0 (the Romans in this file) is the blank row 8: its name is never read.
  EXPECT_EQ(picture(keyboard.screens()[0]), overview_rows + editor_rows);
  EXPECT_EQ(colour_picture(keyboard.screens()[0]), std::string(24, '\n')) << "nothing marked";
  EXPECT_EQ(colour_picture(keyboard.screens()[1]), highlight_at(11, 10, 9));
}

TEST(RaceChange, ReadsTheNamesAsTheFileHoldsThemNow) {
  AfterMenu before(slot1_fields(), 1, 11);
  demo::SaveFields renamed = slot1_fields();
  renamed.civilizations[2].civilization_name = "Goths";
  demo::write_file(before.directory.slot_path(1), demo::make_save(renamed, 7));
  ScriptedConsole keyboard{key::q};

  EXPECT_EQ(run_race_change(before.grid, keyboard, before.state.save_directory,
                            before.state.save_slot, before.state.edit_value),
            std::nullopt);
  EXPECT_EQ(before.grid.row_text(10).substr(0, 20), "         Goths      ");
}

TEST(RaceChange, TheHighlightStopsAtRows8And15AndEmptyRowsCanBeChosen) {
  struct Walk {
    std::int16_t civilization;
    std::vector<KeyText> keys;  // ending with Enter
    std::vector<int> trail;     // the civilization after each key before Enter
  };
  const Walk walks[] = {
      {3, {key::down, key::down, key::down, key::down, key::down, key::enter}, {4, 5, 6, 7, 7}},
      {3, {key::up, key::up, key::up, key::up, key::enter}, {2, 1, 0, 0}},
      {3, {key::P, key::enter}, {4}},
      {0, {key::left, key::down, key::H, key::Q, key::enter}, {0, 1, 0, 0}},
      {7, {key::escape, key::P, key::enter}, {7, 7}},
  };
  for (const Walk& walk : walks) {
    SCOPED_TRACE("from civilization " + std::to_string(walk.civilization) + " to " +
                 std::to_string(walk.trail.back()));
    AfterMenu before(slot1_fields(walk.civilization), 1, 11);
    ScriptedConsole keyboard(walk.keys);

    const std::int16_t start = before.state.edit_value;

    EXPECT_EQ(run_race_change(before.grid, keyboard, before.state.save_directory,
                              before.state.save_slot, before.state.edit_value),
              walk.trail.back());
    EXPECT_EQ(before.state.edit_value, start) << "the choice comes back only as the value";

    for (std::size_t wait = 1; wait < keyboard.screens().size(); ++wait) {
      const int civilization = walk.trail[wait - 1];
      EXPECT_EQ(colour_picture(keyboard.screens()[wait]),
                highlight_at(civilization + 8, 10, std::string(race_names[civilization]).size()))
          << "at wait " << wait;
    }
    EXPECT_EQ(colour_picture(before.grid), std::string(24, '\n'));
    EXPECT_EQ(before.grid.row_text(25), std::string(80, ' '));
  }
}

TEST(RaceChange, EnterAsTheFirstKeyHandsBackTheStoredCivilization) {
  AfterMenu before(slot1_fields(), 1, 11);
  ScriptedConsole keyboard{key::enter};

  EXPECT_EQ(run_race_change(before.grid, keyboard, before.state.save_directory,
                            before.state.save_slot, before.state.edit_value),
            3);

  EXPECT_EQ(before.state.edit_value, 3);
  EXPECT_EQ(first_menu_row + before.state.edit, 11);
  std::string rows = editor_rows;
  rows.erase(rows.rfind('\n') + 1);
  EXPECT_EQ(picture(before.grid), overview_rows + rows);
}

TEST(RaceChange, QEndsWithNothingChosenAndNothingWritten) {
  AfterMenu before(slot1_fields(), 1, 11);
  const auto files = before.files();
  ScriptedConsole keyboard{key::down, key::down, key::q};

  EXPECT_EQ(run_race_change(before.grid, keyboard, before.state.save_directory,
                            before.state.save_slot, before.state.edit_value),
            std::nullopt);

  EXPECT_EQ(before.state.edit_value, 3);
  EXPECT_EQ(picture(before.grid), overview_rows + editor_rows);
  EXPECT_EQ(colour_picture(before.grid), std::string(24, '\n'));
  EXPECT_EQ(before.files(), files);
}

}  // namespace
}  // namespace varnhol
