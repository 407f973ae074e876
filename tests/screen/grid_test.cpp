// The grid's writing, fitting, colour and clearing rules.
#include "screen/grid.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_pictures.hpp"
#include "tables/failure.hpp"

namespace varnhol {
namespace {

using testing::picture;

// One step of a fitting case: place the cursor (when row is not 0), then write the text.
struct Step {
  // Rows start at 1, so 0 is free to mean "carry on from where the last write left the cursor".
  int row;
  int column;
  std::string text;
  bool line_break = false;
};

// Put into the expected grid by an ordinary write, so the text must fit between its column and
// column 80 or it would wrap there too.
struct Placed {
  int row;
  int column;
  std::string text;
};

struct FittingCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<Placed> expected;  // every non-blank cell of the grid afterwards
  // Column 81 means that column 80 has just been filled and the cursor waits; the row changes only
  // with the next character or line break.
  struct {
    int row;
    int column;
  } cursor;
};

std::string digits(int count) {
  std::string text;
  // Position k holds k % 10, so the part of digits(85) from position 80 on is "01234".
  for (int k = 0; k < count; ++k) text += static_cast<char>('0' + k % 10);
  return text;
}

// A text of n characters at column c stays on its row when c + n - 1 is at most 80: at column 75,
// six characters end at 80 and stay, while seven would end at 81 and go down. Written piece by
// piece, 70 digits and "four" leave the cursor at 75, so "sevenup" starts row 6.
TEST(GridFitting, TextsLandWhereTheFittingRuleSays) {
  const std::string eighty = digits(80);
  const std::string eighty_five = digits(85);
  const FittingCase cases[] = {
      {"a text may end exactly at column 80",
       {{1, 71, "abcdefghij"}},
       {{1, 71, "abcdefghij"}},
       {1, 81}},
      {"the next character after column 80 goes to column 1 of the next row",
       {{1, 71, "abcdefghij"}, {0, 0, "X"}},
       {{1, 71, "abcdefghij"}, {2, 1, "X"}},
       {2, 2}},
      {"a line break after column 80 moves down one row, not two",
       {{1, 71, "abcdefghij", true}, {0, 0, "X"}},
       {{1, 71, "abcdefghij"}, {2, 1, "X"}},
       {2, 2}},
      {"an empty text after column 80 leaves the cursor waiting",
       {{1, 71, "abcdefghij"}, {0, 0, ""}},
       {{1, 71, "abcdefghij"}},
       {1, 81}},
      {"a piece that does not fit away from column 1 starts the next row",
       {{3, 75, "abcdefg"}},
       {{4, 1, "abcdefg"}},
       {4, 8}},
      {"a piece that just fits stays on its row",
       {{3, 75, "abcdef"}},
       {{3, 75, "abcdef"}},
       {3, 81}},
      {"pieces written one after another wrap piece by piece",
       {{5, 1, digits(70)}, {0, 0, "four"}, {0, 0, "sevenup"}, {0, 0, "x", true}},
       {{5, 1, digits(70) + "four"}, {6, 1, "sevenupx"}},
       {7, 1}},
      {"a text longer than 80 at column 1 runs on into the next row",
       {{5, 1, eighty_five}},
       {{5, 1, eighty}, {6, 1, eighty_five.substr(80)}},
       {6, 6}},
      {"a text longer than 80 away from column 1 starts the next row and runs on",
       {{5, 10, eighty_five}},
       {{6, 1, eighty}, {7, 1, eighty_five.substr(80)}},
       {7, 6}},
      {"a line break takes the cursor to column 1 of the next row",
       {{9, 30, "end", true}, {0, 0, "next"}},
       {{9, 30, "end"}, {10, 1, "next"}},
       {10, 5}},
      {"writing row 25 up to column 80 never scrolls",
       {{1, 1, "top"}, {24, 1, "above"}, {25, 1, eighty}},
       {{1, 1, "top"}, {24, 1, "above"}, {25, 1, eighty}},
       {25, 81}},
      {"a piece that does not fit on row 25 does not scroll either",
       {{1, 1, "top"}, {25, 70, "abcdefghijkl"}},
       {{1, 1, "top"}, {25, 1, "abcdefghijkl"}},
       {25, 13}},
  };

  for (const FittingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Grid grid;
    grid.clear();
    for (const Step& step : c.steps) {
      if (step.row != 0) grid.place_cursor(step.row, step.column);
      if (step.line_break) {
        grid.write_line(step.text);
      } else {
        grid.write(step.text);
      }
    }

    Grid expected;
    expected.clear();
    for (const Placed& placed : c.expected) {
      expected.place_cursor(placed.row, placed.column);
      expected.write(placed.text);
    }
    EXPECT_EQ(picture(grid), picture(expected));
    // A cursor waiting at column 81 and one already on the next row give the same picture, so the
    // cursor is checked by itself.
    EXPECT_EQ(grid.cursor_row(), c.cursor.row);
    EXPECT_EQ(grid.cursor_column(), c.cursor.column);
  }
}

TEST(GridColours, CellsTakeTheColoursCurrentWhenWritten) {
  Grid grid;
  grid.clear();
  grid.place_cursor(3, 5);
  grid.write("a");
  grid.set_highlight_colours();
  grid.write("bc");
  grid.set_normal_colours();
  grid.write("d");

  EXPECT_EQ(grid.at(3, 5), (Cell{'a', 7, 0}));
  EXPECT_EQ(grid.at(3, 6), (Cell{'b', 14, 1}));
  EXPECT_EQ(grid.at(3, 7), (Cell{'c', 14, 1}));
  EXPECT_EQ(grid.at(3, 8), (Cell{'d', 7, 0}));
  // Row 3 follows two line ends: four blanks and the "a" are dots, "bc" are the marks, and the "d"
  // after them leaves no dot because normal cells at a row's end are left out.
  EXPECT_EQ(testing::colour_picture(grid), "\n\n.....##" + std::string(22, '\n'));
}

TEST(GridBytes, EveryByteIsKeptAsWrittenAndShownAsItsGlyph) {
  Grid grid;
  grid.clear();
  // The length is given because the text ends in a zero byte, at which the constructor would
  // otherwise stop.
  grid.write(std::string("\x1b[2J\x82\x10\xff\x00", 8));
  EXPECT_EQ(grid.row_text(1).substr(0, 8), std::string("\x1b[2J\x82\x10\xff\x00", 8));
  // The zero byte shows as a blank and drops off the row's end, while 0xFF shows as a no-break
  // space and stays.
  EXPECT_EQ(picture(grid), "←[2Jé►\u00A0" + std::string(24, '\n'));
}

TEST(GridClearing, BlanksEveryCellInTheNormalColoursAndHomesTheCursor) {
  Grid grid = testing::scribbled_grid();
  grid.clear();

  EXPECT_EQ(grid.cursor_row(), 1);
  EXPECT_EQ(grid.cursor_column(), 1);
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      ASSERT_EQ(grid.at(row, column), (Cell{' ', 7, 0})) << row << "," << column;
    }
  }
  // The normal colours are current after clearing.
  grid.write("n");
  EXPECT_EQ(grid.at(1, 1), (Cell{'n', 7, 0}));
}

TEST(GridCursor, PlacingOutsideTheScreenIsSubscriptOutOfRange) {
  struct Place {
    int row;
    int column;
  };
  // Column 81 is refused here even though a write can leave the cursor there.
  for (const Place outside :
       {Place{0, 1}, Place{26, 1}, Place{1, 0}, Place{1, 81}, Place{-1, -1}, Place{25, 81}}) {
    SCOPED_TRACE(std::to_string(outside.row) + "," + std::to_string(outside.column));
    Grid grid;
    grid.clear();
    // A known position, so that the checks after the failure show that the refused call left the
    // cursor alone.
    grid.place_cursor(4, 7);
    try {
      grid.place_cursor(outside.row, outside.column);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::SubscriptOutOfRange);
    }
    EXPECT_EQ(grid.cursor_row(), 4);
    EXPECT_EQ(grid.cursor_column(), 7);
  }

  Grid grid;
  grid.clear();
  // The last cell can be written without scrolling, which would move the "z" up to row 24, and
  // without running on to the top left.
  grid.place_cursor(25, 80);
  grid.write("z");
  EXPECT_EQ(grid.at(25, 80).byte, 'z');
  EXPECT_EQ(grid.at(1, 1).byte, ' ');
}

}  // namespace
}  // namespace varnhol
