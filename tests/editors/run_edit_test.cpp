// The one call that runs an edit after the action menu: the chosen line's editor, then the end of
// the edit, and a choice outside the table of edits refused before anything is drawn or touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "after_menu.hpp"
#include "editors/edits.hpp"
#include "savefile/field_access.hpp"
#include "tables/failure.hpp"

namespace varnhol {
namespace {

using testing::AfterMenu;
using testing::ScriptedConsole;
namespace key = testing::key;

// The menu's choice of line `index` for slot 1, with the summary as the menu read it.
MenuChoice choice_of(const AfterMenu& before, int index) {
  SaveFolder folder(before.state.save_directory);
  return MenuChoice{index, summary_read(folder, 1)};
}

TEST(RunEdit, RunsTheEditorOfTheChosenLineAndWritesNothingOnQ) {
  struct Case {
    int menu_row;
    int title_row;
    std::string title;  // the row as the editor leaves it, blanks cut
  };
  const Case cases[] = {
      {10, 6, "                             Difficulty Level Change"},
      {11, 6, "                             Race Change"},
      {12, 1, "                   Discovery Change    You are discovering"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("menu row " + std::to_string(c.menu_row));
    AfterMenu before(demo::demo_slot(1), 1, c.menu_row);
    const auto files = before.files();
    ScriptedConsole keyboard{key::q};
    const MenuChoice choice = choice_of(before, c.menu_row - first_menu_row);
    EXPECT_FALSE(run_edit(before.grid, keyboard, before.state.save_directory, 1, choice));
    ASSERT_EQ(keyboard.screens().size(), 1U);
    std::string row = keyboard.screens()[0].row_text(c.title_row);
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row.substr(0, c.title.size()), c.title);
    EXPECT_EQ(before.files(), files);
  }
}

TEST(RunEdit, EndsTheEditWithTheValueChosen) {
  AfterMenu before(demo::demo_slot(1), 1, 10);  // slot 1 is at level 3, King
  ScriptedConsole keyboard{key::up, key::enter};
  EXPECT_TRUE(
      run_edit(before.grid, keyboard, before.state.save_directory, 1, choice_of(before, 0)));
  const auto bytes = demo::read_file(before.directory.slot_path(1));
  ASSERT_GT(bytes.size(), 11U);
  EXPECT_EQ(bytes[10], 2);
  EXPECT_EQ(bytes[11], 0);
}

TEST(RunEdit, AChoiceOutsideTheTableIsRefusedWithNothingDrawnReadOrWritten) {
  for (const int index :
       {-1, static_cast<int>(edit_menu_lines.size()), static_cast<int>(edits.size()), 1000}) {
    SCOPED_TRACE("line " + std::to_string(index));
    AfterMenu before(demo::demo_slot(1), 1, 10);
    const auto files = before.files();
    const Grid screen = before.grid;
    ScriptedConsole keyboard{key::enter};
    try {
      run_edit(before.grid, keyboard, before.state.save_directory, 1, choice_of(before, index));
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::SubscriptOutOfRange);
    }
    EXPECT_EQ(keyboard.keys_used(), 0U);
    for (int row = 1; row <= screen_rows; ++row) {
      EXPECT_TRUE(std::ranges::equal(before.grid.row_cells(row), screen.row_cells(row)))
          << "row " << row;
    }
    EXPECT_EQ(before.files(), files);
  }
}

}  // namespace
}  // namespace varnhol
