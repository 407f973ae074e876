// The pointer selection in each of its five instances: moving, the end rules, the marker before
// and after each key, Enter and q, and the hint line.
#include "screen/pointer_selection.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "editors/difficulty_change.hpp"
#include "editors/discovery_change.hpp"
#include "editors/race_change.hpp"
#include "screen_pictures.hpp"
#include "screens/action_menu.hpp"
#include "screens/slot_overview.hpp"
#include "tables/reference_tables.hpp"

namespace varnhol {
namespace {

using testing::colour_picture;
using testing::picture;
using testing::ScriptedConsole;
namespace key = testing::key;

// Names 0 and 4 are empty, so a highlight marker on them writes no characters and the race walks
// pass over entries with nothing to see. Walks that need a visible marker have to stop on another
// entry.
constexpr std::array<std::string_view, 8> race_names = {"", "Babylonians", "Germans", "Egyptians",
                                                        "", "Greeks",      "Indians", "Russians"};

// Where a screen's entries stand, as the pictures of that screen's own tests show them: entries
// `first` to `last` one per row from `row` down, in `column` (for a pointer, the column of its
// line's first blank).
struct ListColumn {
  // Both ends are inclusive, and entry i stands at row + i - first. In the discovery list the
  // column {23, 45, 2, 22} puts entry 23 at row 2 and entry 45 at row 24, the last row above the
  // hint line.
  int first;
  int last;
  int row;
  int column;
};

struct Kind {
  // The rules are held by reference and must outlive the Kind, which is why menu_selection is a
  // namespace-scope object defined before menu.
  const char* name;
  const SelectionRules& instance;
  // The selection runs with positions while the expected pictures are built from seen. The two are
  // kept apart so that a wrong position function shows up as a difference between pictures instead
  // of moving both sides alike.
  MarkerPositions positions;  // the screen's own, which the selection is run with
  EntryText entry_text;
  std::vector<ListColumn> seen;  // where the test expects the markers
};

// The overview learns its rows as it writes its lines; here they are the demo saves', one row each.
const Kind overview{"slot overview",
                    slot_overview_selection,
                    [](int slot) {
                      // Slot 0 is at row 1 and slot 3 at row 4. Slots 4 and 5, listed in seen as
                      // rows 5 and 6, are past the last slot and are there for the walk that
                      // starts at 5.
                      return Position{slot + 1, 1};
                    },
                    {},
                    {{0, 3, 1, 1}, {4, 5, 5, 1}}};
const SelectionRules menu_selection = action_menu_selection(3);  // rows 10 to 12
// A menu entry's index is its screen row, so seen maps 8 to row 8. Rows 8 and 9 lie before the
// first entry, 10, and are listed for the walks that start at 8.
const Kind menu{"action menu", menu_selection, action_menu_position, {}, {{8, 12, 8, 10}}};
const Kind difficulty{"difficulty change",
                      difficulty_change_selection,
                      difficulty_change_position,
                      difficulty_name,
                      {{0, 4, 8, 20}}};
const Kind race{"race change",
                race_change_selection,
                race_change_position,
                [](int i) { return race_names.at(static_cast<std::size_t>(i)); },
                {{0, 7, 8, 10}}};
// Three columns of 23 rows; 0 and 68 stand where a start outside the list marks them, 0 above 1
// and 68 below 67, and 69 at the top of a fourth column.
const Kind discovery{"discovery change",
                     discovery_change_selection,
                     discovery_change_position,
                     technology_name,
                     {{0, 22, 2, 1}, {23, 45, 2, 22}, {46, 68, 2, 43}, {69, 69, 2, 64}}};
const Kind* const kinds[] = {&overview, &menu, &difficulty, &race, &discovery};

// Guards every use of entry_text in drawn and write_marker: the overview and the menu are given an
// empty one, and only a highlight marker needs the text.
bool is_pointer(const Kind& kind) { return kind.instance.marker_style == MarkerStyle::Pointer; }

Position seen_at(const Kind& kind, int index) {
  for (const ListColumn& column : kind.seen) {
    if (index >= column.first && index <= column.last) {
      return {column.row + index - column.first, column.column};
    }
  }
  // ADD_FAILURE records the failure and goes on, since the fatal gtest macros cannot be used in a
  // function that returns a value. The position returned after it only lets the test run on.
  ADD_FAILURE() << kind.name << ": no place for entry " << index;
  return {1, 1};
}

// The screen as a screen leaves it before its selection: the list (for a highlight marker, whose
// text is the list) and the hint line.
Grid drawn(const Kind& kind) {
  Grid grid;
  grid.clear();
  if (!is_pointer(kind)) {
    // Only the entries from lowest to highest are written. A start outside that range, such as 68
    // in the discovery list, has no text on the screen until a marker writes it there.
    for (int i = kind.instance.lowest; i <= kind.instance.highest; ++i) {
      const Position at = seen_at(kind, i);
      grid.place_cursor(at.row, at.column);
      grid.write(kind.entry_text(i));
    }
  }
  write_hint_line(grid, kind.instance.hint_form);
  return grid;
}

// What a marker writes at entry i: the pointer or the entry's text, in the highlight colours or
// in the normal colours for an erased one.
void write_marker(Grid& grid, const Kind& kind, int index, bool highlighted) {
  // Erasing a pointer writes a blank over it, while erasing a highlight writes the same text again
  // in the normal colours, so the list itself stays readable. The colours belong to the grid and
  // last beyond one write, so they are set back to normal at the end for whatever is written next.
  const Position at = seen_at(kind, index);
  grid.place_cursor(at.row, at.column);
  if (highlighted) grid.set_highlight_colours();
  grid.write(is_pointer(kind) ? std::string(highlighted ? "\x10" : " ")
                              : std::string(kind.entry_text(index)));
  grid.set_normal_colours();
}

struct Walk {
  const char* what;
  const Kind& kind;
  int start;
  std::vector<KeyText> keys;  // ending with Enter
  std::vector<int> trail;     // the current index after each key before Enter
};

TEST(PointerSelection, KeysMoveTheMarkerAndEnterChoosesTheCurrentEntry) {
  using namespace key;
  // The discovery list wraps where the others stop: up from 1 gives 67, but up from 0 in the
  // difficulty list stays at 0. An ignored key still has its place in the trail, so H, H, P, Q, F1
  // from 1 reads 0, 0, 1, 1, 1: one step up, a stop at the top, one step down and two keys that
  // change nothing.
  const Walk walks[] = {
      {"up at the top stops", overview, 0, {up, enter}, {0}},
      {"down at the bottom stops", overview, 0, {down, down, down, down, enter}, {1, 2, 3, 3}},
      {"P and H move", overview, 0, {P, P, H, enter}, {1, 2, 1}},
      {"Q, Left, Right, Esc and F1 are ignored",
       overview,
       1,
       {Q, left, right, escape, f1, enter},
       {1, 1, 1, 1, 1}},
      {"Enter at once chooses the start", overview, 2, {enter}, {}},
      {"up at row 10 stops", menu, 10, {up, enter}, {10}},
      {"down at row 12 stops", menu, 10, {down, down, down, enter}, {11, 12, 12}},
      {"P, Q and H", menu, 10, {P, Q, H, enter}, {11, 11, 10}},
      {"an ignored first key marks the start", difficulty, 3, {left, enter}, {3}},
      {"up at 0 stops", difficulty, 0, {up, enter}, {0}},
      {"down at 4 stops", difficulty, 4, {down, P, enter}, {4, 4}},
      {"H and P move, Q and F1 are ignored",
       difficulty,
       1,
       {H, H, P, Q, f1, enter},
       {0, 0, 1, 1, 1}},
      {"Enter at once chooses the start", difficulty, 2, {enter}, {}},
      {"down to 7 and stop, over an empty name",
       race,
       0,
       {down, down, down, down, down, down, down, down, enter},
       {1, 2, 3, 4, 5, 6, 7, 7}},
      {"up to the empty entry 0 and stop",
       race,
       7,
       {up, up, up, up, up, up, up, up, enter},
       {6, 5, 4, 3, 2, 1, 0, 0}},
      {"entry 0 marks nothing visible", race, 0, {right, escape, enter}, {0, 0}},
      {"up from 1 wraps to 67", discovery, 1, {up, down, enter}, {67, 1}},
      {"down from 67 wraps to 1", discovery, 67, {down, P, enter}, {1, 2}},
      {"22 and 23 are either side of the first column break",
       discovery,
       22,
       {down, up, enter},
       {23, 22}},
      {"45 and 46 are either side of the second column break",
       discovery,
       46,
       {up, down, enter},
       {45, 46}},
      {"start 0, then down gives 1", discovery, 0, {f1, down, enter}, {0, 1}},
      {"start 0, up gives 67", discovery, 0, {up, enter}, {67}},
      {"start 68, up gives 67", discovery, 68, {left, up, enter}, {68, 67}},
      {"start 68, down gives 1", discovery, 68, {down, enter}, {1}},
      {"Enter at once chooses 68", discovery, 68, {enter}, {}},
      {"Q and Esc are ignored, H moves", discovery, 5, {Q, escape, H, enter}, {5, 5, 4}},
      // A start outside the range is used as given, and each key moves one step from it.
      {"a start past the last slot moves up", overview, 5, {up, up, enter}, {4, 3}},
      {"a start before the first row moves down", menu, 8, {down, down, enter}, {9, 10}},
      {"a start before the first row stays on up", menu, 8, {up, enter}, {8}},
      {"start 69, up gives 68", discovery, 69, {up, up, enter}, {68, 67}},
  };

  for (const Walk& walk : walks) {
    SCOPED_TRACE(std::string(walk.kind.name) + ": " + walk.what);
    // The loop below reads trail[wait - 1] for each wait after the first, so the trail must be
    // exactly one shorter than the keys. Being fatal, this check ends the whole test at a badly
    // written row before that read can run past the end.
    ASSERT_EQ(walk.trail.size() + 1, walk.keys.size());
    Grid grid = drawn(walk.kind);
    ScriptedConsole keyboard(walk.keys);

    const auto chosen = run_pointer_selection(
        grid, keyboard, walk.kind.instance, walk.kind.positions, walk.start, walk.kind.entry_text);
    // With an empty trail Enter came first, and the start is returned as given, even when it is
    // outside the list, as with 68.
    EXPECT_EQ(chosen, walk.trail.empty() ? walk.start : walk.trail.back());
    ASSERT_TRUE(keyboard.all_keys_used());

    // Each wait shows every entry the marker left erased and the marker on the current entry;
    // before the first key only a pointer is drawn.
    Grid expected = drawn(walk.kind);
    if (walk.kind.instance.marker_before_first_key) {
      write_marker(expected, walk.kind, walk.start, true);
    }
    int current = walk.start;
    for (std::size_t wait = 0; wait < keyboard.screens().size(); ++wait) {
      SCOPED_TRACE("at key wait " + std::to_string(wait));
      if (wait > 0) {
        // Erase first, then mark. After an ignored key both calls fall on the same entry, and the
        // reverse order would leave it unmarked. The erasing also writes the text of a start
        // outside the list: from 68, down must leave that name standing at row 24, column 43, in
        // the normal colours while 1 is highlighted.
        write_marker(expected, walk.kind, current, false);
        current = walk.trail[wait - 1];
        write_marker(expected, walk.kind, current, true);
      }
      EXPECT_EQ(picture(keyboard.screens()[wait]), picture(expected));
      // A highlight marker changes colours and no text, so the plain picture alone would not
      // notice one that is missing or on the wrong entry.
      EXPECT_EQ(colour_picture(keyboard.screens()[wait]), colour_picture(expected));
    }
  }
}

std::vector<std::pair<int, int>> highlighted_cells(const Grid& grid) {
  std::vector<std::pair<int, int>> cells;
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      if (grid.at(row, column).is_highlight()) cells.emplace_back(row, column);
    }
  }
  return cells;
}

// Counts the pointer's byte whatever its colours, so it finds a pointer left behind in the normal
// colours, which highlighted_cells would miss. The arrows of the hint line are bytes 0x18 and 0x19
// and do not count.
int pointer_count(const Grid& grid) {
  int count = 0;
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      count += grid.at(row, column).byte == 0x10;
    }
  }
  return count;
}

TEST(PointerSelection, EnterClearsTheHintLineAndLeavesNoMarker) {
  for (const Kind* kind : kinds) {
    SCOPED_TRACE(kind->name);
    // Starting one below the top leaves room for the step down in each kind: the menu goes from 11
    // to 12, its last row, and the race list from 1 to 2, which has a name to highlight.
    const int start = kind->instance.lowest + 1;
    Grid grid = drawn(*kind);
    ScriptedConsole keyboard{key::left, key::down, key::enter};

    EXPECT_EQ(run_pointer_selection(grid, keyboard, kind->instance, kind->positions, start,
                                    kind->entry_text),
              start + 1);

    // Shows that a marker stood on the screen at the wait for Enter; without this, the checks that
    // none is left would also pass if none had ever been drawn.
    EXPECT_FALSE(highlighted_cells(keyboard.screens().back()).empty());
    EXPECT_EQ(highlighted_cells(grid), (std::vector<std::pair<int, int>>{}));
    EXPECT_EQ(pointer_count(grid), 0);
    EXPECT_EQ(grid.row_text(25), std::string(80, ' '));
    for (int column = 1; column <= screen_columns; ++column) {
      // The row's text can be blank while its cells still carry other colours, so each cell is
      // compared with a default one as well.
      EXPECT_EQ(grid.at(25, column), Cell{}) << "column " << column;
    }
    if (!is_pointer(*kind)) {
      // The list stays, in the normal colours.
      Grid list = drawn(*kind);
      clear_hint_line(list);
      EXPECT_EQ(picture(grid), picture(list));
    }
  }
}

TEST(PointerSelection, LowerCaseQEndsWithTheMarkerErasedAndTheHintLineStanding) {
  for (const Kind* kind : kinds) {
    SCOPED_TRACE(kind->name);
    const int start = kind->instance.lowest;
    Grid grid = drawn(*kind);
    // The down key puts a marker on the screen, in the editors too, so that there is one to erase.
    // Capital Q must then be ignored, and only the lower-case q ends the selection.
    ScriptedConsole keyboard{key::down, key::Q, key::q};

    EXPECT_EQ(run_pointer_selection(grid, keyboard, kind->instance, kind->positions, start,
                                    kind->entry_text),
              std::nullopt);

    EXPECT_TRUE(keyboard.all_keys_used());
    EXPECT_EQ(highlighted_cells(grid), (std::vector<std::pair<int, int>>{}));
    EXPECT_EQ(pointer_count(grid), 0);
    const Grid before = drawn(*kind);
    EXPECT_EQ(picture(grid), picture(before));
    EXPECT_EQ(grid.row_text(25), before.row_text(25));
  }
}

TEST(PointerSelection, AnExtendedKeyWithCodeQDoesNotQuit) {
  Grid grid = drawn(difficulty);
  // The letter q is code 113, which the key table also gives Alt+F10 as an extended key. The
  // selection must therefore tell the two kinds of key text apart and not go by the code alone;
  // here the key is ignored and Enter chooses the start, 2.
  ScriptedConsole keyboard{KeyText::extended('q'), key::enter};
  EXPECT_EQ(run_pointer_selection(grid, keyboard, difficulty_change_selection,
                                  difficulty_change_position, 2, difficulty_name),
            2);
}

TEST(PointerSelection, AnEditorMarksNothingUntilTheFirstKeyOfAnyKind) {
  // None of these keys moves, chooses or quits, so the marker has to appear on the start itself
  // and the Enter that follows returns it.
  const KeyText first_keys[] = {
      key::left, key::right,     key::escape,     key::f1, key::Q, KeyText::ordinary('x'),
      key::home, key::page_down, meaningless_key,
  };
  for (const Kind* kind : {&difficulty, &race, &discovery}) {
    for (const KeyText first : first_keys) {
      SCOPED_TRACE(std::string(kind->name) + ", first key " + std::to_string(first.length) + "/" +
                   std::to_string(first.first) + "/" + std::to_string(first.second));
      // Two past the lowest gives race entry 2, which has a name; on an empty entry a marker that
      // appeared could not be told from one that did not.
      const int start = kind->instance.lowest + 2;
      Grid grid = drawn(*kind);
      ScriptedConsole keyboard{first, key::enter};
      EXPECT_EQ(run_pointer_selection(grid, keyboard, kind->instance, kind->positions, start,
                                      kind->entry_text),
                start);

      EXPECT_TRUE(highlighted_cells(keyboard.screens()[0]).empty());
      Grid expected = drawn(*kind);
      write_marker(expected, *kind, start, true);
      EXPECT_EQ(colour_picture(keyboard.screens()[1]), colour_picture(expected));
      // One highlighted cell for each character of the name, so race entry 2, Germans, gives 7 and
      // no blanks around it are coloured.
      EXPECT_EQ(highlighted_cells(keyboard.screens()[1]).size(), kind->entry_text(start).size());
    }
  }
}

TEST(HintLine, TheTwoFormsAndTheirClearing) {
  struct Form {
    HintForm form;
    const char* glyphs;
    // Counted in screen cells. The glyphs are UTF-8, where each arrow takes three bytes, so the
    // size of that string would be 59 and not 55 for the File form.
    std::size_t length;
  };
  const Form forms[] = {
      {HintForm::File, "[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits", 55},
      {HintForm::Item, "[Enter] Selects item, [↑↓] Moves pointer, [q] Quits", 51},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.glyphs);
    Grid grid;
    grid.clear();
    // Row 24 holds text so that a write or a clearing that strays from row 25 shows, and the
    // cursor is then left at row 3 so that the hint line must find its own place.
    grid.place_cursor(24, 1);
    grid.write("row 24");
    grid.place_cursor(3, 3);
    write_hint_line(grid, form.form);

    const std::string row = grid.row_text(25);
    EXPECT_EQ(row.find_last_not_of(' ') + 1, form.length);
    // Both forms end in the same 29 cells, from the bracket before the arrows on: 55 - 29 = 26 and
    // 51 - 29 = 22 are the offsets of that bracket. The row holds the arrows as code page bytes,
    // which the picture below shows as glyphs.
    EXPECT_EQ(row.substr(form.length - 29, 4), "[\x18\x19]");
    EXPECT_EQ(picture(grid), std::string(23, '\n') + "row 24\n" + form.glyphs);
    EXPECT_EQ(colour_picture(grid), std::string(24, '\n')) << "all in the normal colours";

    grid.set_highlight_colours();
    // The four letters fill columns 77 to 80, well past the end of either form, and are
    // highlighted. Clearing must therefore cover the full width of the row and reset the colours,
    // not just blank the length of the hint.
    grid.place_cursor(25, 77);
    grid.write("tail");
    grid.set_normal_colours();
    clear_hint_line(grid);
    EXPECT_EQ(picture(grid), std::string(23, '\n') + "row 24\n");
    for (int column = 1; column <= screen_columns; ++column) {
      EXPECT_EQ(grid.at(25, column), Cell{}) << "column " << column;
    }
  }
}

}  // namespace
}  // namespace varnhol
