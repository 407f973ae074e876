// The discovery change: its cleared screen, three columns, the line naming the start value, and
// a highlight that walks the technologies and wraps.
#include "editors/discovery_change.hpp"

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

// The target goes through the slot file, the overview and the menu on row 12, so edit_value holds
// what the menu makes of it and not always the number given here: 300 arrives as 67 and -1 as 68.
AfterMenu with_research_target(std::int16_t research_target) {
  demo::SaveFields fields = demo::demo_slot(0);
  fields.research_target = research_target;
  return AfterMenu(fields, 0, 12);
}

// Rows 2 to 25 with start value 5.
const std::string list_rows = R"(
                     Steam Engine         Rocketry
Code of Laws         Trade                The Corporation
Currency             Ceremonial Burial    Metallurgy
Atomic Theory        Mysticism            Railroad
Democracy            Nuclear Fission      Nuclear Power
Monarchy             Philosophy           Theory of Gravity
Astronomy            Religion             Steel
Mapmaking            Literacy             Banking
Navigation           Horseback-riding     Electricity
Mathematics          Feudalism            Refining
Medicine             The Wheel            Explosives
Physics              Gunpowder            Super Conductor
Engineering          Industrialization    Automobile
University           Chemistry            Genetic Engineering
Magnetism            Combustion           Plastics
Electronics          Flight               Recycling
Masonary             Advanced Flight      Chivalry
Bronze Working       Space Flight         Robotics
Iron Working         Mass Production      Conscription
Bridge Building      Pottery              Labor Union
Invention            Communism            Fusion Power
Computers            The Republic         Future Technology
Writing              Construction
[Enter] Selects item, [↑↓] Moves pointer, [q] Quits)";

// Places are numbered down the columns, 23 to each, from row 2: number n stands on row 2 + n % 23,
// in column 1 + 21 * (n / 23). So 5 is on row 7 in column 1, 23 on row 2 in column 22, and 67 on
// row 23 in column 43. Number 0 has no name, which leaves the first place empty.
TEST(DiscoveryChange, ClearsTheScreenAndListsTechnologies1To67InThreeColumns) {
  AfterMenu before = with_research_target(5);
  // Right does not move the highlight, so the second screen shows what a first key does by itself.
  ScriptedConsole keyboard{key::right, key::q};

  EXPECT_EQ(run_discovery_change(before.grid, keyboard, before.state.edit_value), std::nullopt);

  EXPECT_EQ(picture(keyboard.screens()[0]),
            "                   Discovery Change    You are discovering Monarchy" + list_rows);
  // "You are discovering" starts in column 40 and the name in column 60, eight letters long.
  EXPECT_EQ(colour_picture(keyboard.screens()[0]), highlight_at(1, 60, 8));
  // The first key highlights "Monarchy" in the list as well; row 1 is not redrawn.
  EXPECT_EQ(picture(keyboard.screens()[1]), picture(keyboard.screens()[0]));
  // Two marks are expected: columns 60 to 67 on row 1 and, six breaks further down, columns 1 to 8
  // on row 7.
  EXPECT_EQ(colour_picture(keyboard.screens()[1]), std::string(59, '.') + std::string(8, '#') +
                                                       std::string(6, '\n') + std::string(8, '#') +
                                                       std::string(18, '\n'));
}

TEST(DiscoveryChange, Row1NamesTheStartValueInTheHighlightColours) {
  struct StartCase {
    std::int16_t research_target;
    std::string row1;          // from column 40
    std::string row1_colours;  // from column 40
  };
  // 0 has no name, so nothing follows the words and nothing is marked. 300 must look just like 67,
  // as the menu has already limited it.
  const StartCase cases[] = {
      {5, "You are discovering Monarchy", std::string(20, '.') + std::string(8, '#')},
      {0, "You are discovering", ""},
      {67, "You are discovering Future Technology", std::string(20, '.') + std::string(17, '#')},
      {300, "You are discovering Future Technology", std::string(20, '.') + std::string(17, '#')},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE("research target " + std::to_string(c.research_target));
    AfterMenu before = with_research_target(c.research_target);
    ScriptedConsole keyboard{key::q};

    EXPECT_EQ(run_discovery_change(before.grid, keyboard, before.state.edit_value), std::nullopt);

    const std::string pictured = picture(keyboard.screens()[0]);
    // The first line break divides the picture: row 1 depends on the case, and the rest, starting
    // with that break, must equal list_rows in each case.
    EXPECT_EQ(pictured.substr(0, pictured.find('\n')),
              std::string(19, ' ') + "Discovery Change    " + c.row1);
    const std::string colours = colour_picture(keyboard.screens()[0]);
    // A row without marks is empty in a colour picture, so the 39 dots for the columns before 40
    // are added only when a name is marked.
    EXPECT_EQ(colours.substr(0, colours.find('\n')),
              c.row1_colours.empty() ? "" : std::string(39, '.') + c.row1_colours);
    EXPECT_EQ(pictured.substr(pictured.find('\n')), list_rows);
    EXPECT_EQ(colours.find('#', colours.find('\n')), std::string::npos) << "only row 1";
  }
}

TEST(DiscoveryChange, NotDiscoveringAnythingGoesToRow2AndTheListWritesOverItsEnd) {
  AfterMenu before = with_research_target(-1);
  ScriptedConsole keyboard{key::up, key::q};

  EXPECT_EQ(run_discovery_change(before.grid, keyboard, before.state.edit_value), std::nullopt);

  std::string rows = list_rows;
  // Index 0 is the break that ends row 1, so the 21 blanks of row 2 start at index 1. The start
  // value's text has 24 letters, which would run past column 80 from column 60. It stands on row 2
  // instead, and "Steam Engine" in column 22 then covers its last three letters.
  rows.replace(1, 21, "NOT DISCOVERING ANYTH");
  EXPECT_EQ(picture(keyboard.screens()[0]),
            "                   Discovery Change    You are discovering" + rows);
  // Only the 21 letters that are left keep the highlight; the list writes over the others in
  // normal colours.
  EXPECT_EQ(colour_picture(keyboard.screens()[0]),
            "\n" + std::string(21, '#') + std::string(23, '\n'));

  // The first key writes the start value's name at its own place, row 24, column 43, and there
  // it stays; the up key then gives 67, "Future Technology".
  std::string moved = rows;
  const std::size_t writing = moved.find("Writing              Construction");
  // The text searched for is 33 characters long, and nine blanks more lead to column 43. That is
  // the place of number 68: 68 = 2 * 23 + 22, so the third column, row 24.
  moved.insert(writing + 33, std::string(9, ' ') + "NOT DISCOVERING ANYTHING");
  EXPECT_EQ(picture(keyboard.screens()[1]),
            "                   Discovery Change    You are discovering" + moved);
  // Three parts: the 21 marked letters on row 2, which no key touches, then 21 breaks to row 23,
  // then the 17 letters of "Future Technology" from column 43.
  EXPECT_EQ(colour_picture(keyboard.screens()[1]),
            "\n" + std::string(21, '#') + std::string(21, '\n') + std::string(42, '.') +
                std::string(17, '#') + "\n\n");
  // The name left on row 24 is in the normal colours 7 and 0, as the highlight has moved on to 67.
  EXPECT_EQ(before.grid.at(24, 43), (Cell{'N', 7, 0}));
}

TEST(DiscoveryChange, EnterAsTheFirstKeyHandsBackTheStartValue) {
  struct StartCase {
    std::int16_t research_target;
    int start_value;
  };
  // The cases cover both ends of the list and both kinds of adjusted target, where the start value
  // differs from the number in the file.
  for (const StartCase c : {StartCase{5, 5}, StartCase{0, 0}, StartCase{66, 66}, StartCase{300, 67},
                            StartCase{-1, 68}}) {
    SCOPED_TRACE("research target " + std::to_string(c.research_target));
    AfterMenu before = with_research_target(c.research_target);
    ScriptedConsole keyboard{key::enter};

    EXPECT_EQ(run_discovery_change(before.grid, keyboard, before.state.edit_value), c.start_value);

    EXPECT_EQ(before.state.edit_value, c.start_value);
    const auto files = before.files();
    // end_edit must compare the new value with the start value, not with the word in the file. For
    // 300 the start value is 67, and confirming it has to leave 300 in the slot file; in the same
    // way -1 is not replaced by 68.
    end_edit(before.state, static_cast<std::int16_t>(c.start_value));
    EXPECT_EQ(before.files(), files) << "the start value confirmed writes nothing";
    EXPECT_EQ(first_menu_row + before.state.edit, 12);
    // Enter clears the hint line across all 80 columns.
    EXPECT_EQ(before.grid.row_text(25), std::string(80, ' '));
  }
}

TEST(DiscoveryChange, QEndsWithNothingChosenAndNothingWritten) {
  AfterMenu before = with_research_target(5);
  const auto files = before.files();
  // Down moves the highlight from 5 to 6 before q, so there is a mark in the list to take away.
  ScriptedConsole keyboard{key::down, key::q};

  EXPECT_EQ(run_discovery_change(before.grid, keyboard, before.state.edit_value), std::nullopt);

  EXPECT_EQ(before.state.edit_value, 5);
  EXPECT_EQ(picture(before.grid),
            "                   Discovery Change    You are discovering Monarchy" + list_rows);
  // The highlight in the list is gone, but the one on row 1 stays, since it belongs to the heading
  // and does not follow the keys.
  EXPECT_EQ(colour_picture(before.grid), highlight_at(1, 60, 8));
  EXPECT_EQ(before.files(), files);
}

}  // namespace
}  // namespace varnhol
