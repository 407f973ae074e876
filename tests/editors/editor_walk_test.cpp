// The highlight of every editor walked key by key, in one table over the edits: where it stops,
// where it wraps, the value Enter hands back, and what stays on the screen while it moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "after_menu.hpp"
#include "editors/difficulty_change.hpp"
#include "editors/discovery_change.hpp"
#include "editors/edits.hpp"
#include "editors/race_change.hpp"
#include "tables/reference_tables.hpp"

namespace varnhol {
namespace {

using testing::AfterMenu;
using testing::colour_picture;
using testing::highlight_at;
using testing::ScriptedConsole;
namespace key = testing::key;

const char* const level_names[] = {"Chief", "Lord", "Prince", "King", "Emporer"};
// The names of slot 1 as testing::race_change_slot() makes them, civilizations 0 to 7.
const char* const race_names[] = {"", "Babylonians", "Germans",    "Egyptians",
                                  "", "Greeks",      "G\x81rkhas", "Russians"};

struct Editor {
  const char* name;
  // The editor's start after the menu, its field holding `start`.
  AfterMenu (*after_menu)(std::int16_t start);
  std::optional<int> (*run)(Grid& grid, Console& console, const StartedEdit& started);
  // Where a value of the list stands: the highlight covers its name.
  int (*row_of)(int value);
  int (*column_of)(int value);
  std::string (*name_of)(int value);
  // The rows above the list whose colours the walk leaves as they were: where the start value's
  // name stands.
  std::size_t (*rows_above_list)(std::int16_t start);
  // The row that names the stored value in columns 1 to 20 at every wait; 0 for none.
  int stored_row;
  // Whether Enter leaves the screen without any highlight.
  bool enter_clears_highlight;
};

const Editor difficulty_change{
    "difficulty level",
    [](std::int16_t level) {
      demo::SaveFields fields = demo::demo_slot(1);
      fields.difficulty_level = level;
      return AfterMenu(fields, 1, 10);
    },
    edits[0].run,
    [](int level) { return level + 8; },
    [](int) { return 20; },
    [](int level) { return std::string(level_names[level]); },
    [](std::int16_t) { return std::size_t{0}; },
    7,
    true,
};

const Editor race_change{
    "civilization",
    [](std::int16_t civilization) {
      return AfterMenu(testing::race_change_slot(civilization), 1, 11);
    },
    edits[1].run,
    [](int civilization) { return civilization + 8; },
    [](int) { return 10; },
    [](int civilization) { return std::string(race_names[civilization]); },
    [](std::int16_t) { return std::size_t{0}; },
    0,
    true,
};

const Editor discovery_change{
    "research target",
    [](std::int16_t research_target) {
      demo::SaveFields fields = demo::demo_slot(0);
      fields.research_target = research_target;
      return AfterMenu(fields, 0, 12);
    },
    edits[2].run,
    [](int technology) { return technology % 23 + 2; },
    [](int technology) { return 21 * (technology / 23) + 1; },
    [](int technology) { return std::string(technology_name(technology)); },
    // Row 1 names the start value; a start of 68, "not discovering anything", stands on row 2.
    [](std::int16_t research_target) { return std::size_t{research_target < 0 ? 2u : 1u}; },
    0,
    false,
};

// Everything from the line after the first `rows` line breaks.
std::string from_row(const std::string& picture, std::size_t rows) {
  std::size_t from = 0;
  for (std::size_t k = 0; k < rows; ++k) from = picture.find('\n', from) + 1;
  return picture.substr(from);
}

TEST(EditorWalk, TheHighlightStopsOrWrapsAtTheEndsOfEachList) {
  struct Walk {
    const Editor& editor;
    std::int16_t start;         // the value of the edited field
    std::vector<KeyText> keys;  // ending with Enter
    std::vector<int> trail;     // the value after each key before Enter
  };
  const Walk walks[] = {
      // The difficulty levels stop at Chief and Emporer.
      {difficulty_change, 3, {key::down, key::down, key::P, key::enter}, {4, 4, 4}},
      {difficulty_change,
       3,
       {key::up, key::up, key::up, key::up, key::H, key::enter},
       {2, 1, 0, 0, 0}},
      {difficulty_change, 0, {key::left, key::down, key::Q, key::enter}, {0, 1, 1}},
      {difficulty_change, 4, {key::f1, key::escape, key::up, key::enter}, {4, 4, 3}},
      // The races stop at rows 8 and 15, and the empty rows can be chosen.
      {race_change,
       3,
       {key::down, key::down, key::down, key::down, key::down, key::enter},
       {4, 5, 6, 7, 7}},
      {race_change, 3, {key::up, key::up, key::up, key::up, key::enter}, {2, 1, 0, 0}},
      {race_change, 3, {key::P, key::enter}, {4}},
      {race_change, 0, {key::left, key::down, key::H, key::Q, key::enter}, {0, 1, 0, 0}},
      {race_change, 7, {key::escape, key::P, key::enter}, {7, 7}},
      // The technologies wrap at both ends; a start outside the list moves into it.
      {discovery_change, 1, {key::up, key::down, key::enter}, {67, 1}},
      {discovery_change, 67, {key::down, key::H, key::enter}, {1, 67}},
      {discovery_change, 300, {key::P, key::enter}, {1}},
      {discovery_change, 22, {key::down, key::up, key::enter}, {23, 22}},
      {discovery_change, 46, {key::up, key::down, key::enter}, {45, 46}},
      {discovery_change, 0, {key::left, key::down, key::enter}, {0, 1}},
      {discovery_change, 0, {key::up, key::enter}, {67}},
      {discovery_change, -1, {key::down, key::enter}, {1}},
      {discovery_change, -300, {key::f1, key::up, key::enter}, {68, 67}},
      {discovery_change, 10, {key::Q, key::escape, key::right, key::enter}, {10, 10, 10}},
  };
  for (const Walk& walk : walks) {
    const Editor& editor = walk.editor;
    SCOPED_TRACE(std::string(editor.name) + " from " + std::to_string(walk.start) + " to " +
                 std::to_string(walk.trail.back()));
    AfterMenu before = editor.after_menu(walk.start);
    ScriptedConsole keyboard(walk.keys);

    const std::int16_t start = before.state.edit_value;

    EXPECT_EQ(editor.run(before.grid, keyboard, before.state), walk.trail.back());
    EXPECT_EQ(before.state.edit_value, start) << "the choice comes back only as the value";

    const std::size_t rows_kept = editor.rows_above_list(walk.start);
    for (std::size_t wait = 1; wait < keyboard.screens().size(); ++wait) {
      SCOPED_TRACE("at wait " + std::to_string(wait));
      const int value = walk.trail[wait - 1];
      EXPECT_EQ(from_row(colour_picture(keyboard.screens()[wait]), rows_kept),
                from_row(highlight_at(editor.row_of(value), editor.column_of(value),
                                      editor.name_of(value).size()),
                         rows_kept));
      if (editor.stored_row != 0) {
        const std::string stored = editor.name_of(walk.start);
        EXPECT_EQ(keyboard.screens()[wait].row_text(editor.stored_row).substr(0, 20),
                  stored + std::string(20 - stored.size(), ' '));
      }
    }
    // Enter leaves the hint line blank, and the lists that name no start value above them
    // without a highlight.
    if (editor.enter_clears_highlight) {
      EXPECT_EQ(colour_picture(before.grid), std::string(24, '\n'));
    }
    EXPECT_EQ(before.grid.row_text(25), std::string(80, ' '));
  }
}

}  // namespace
}  // namespace varnhol
