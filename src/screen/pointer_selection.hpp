// The pointer selection, the one way every choice is made: a marker on the current entry, the
// up and down keys move it, Enter chooses, q ends the program. Five screens use it; what sets
// them apart is data.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "screen/console.hpp"
#include "screen/grid.hpp"

namespace varnhol {

enum class EndRule { Stop, Wrap };
enum class MarkerStyle { Pointer, Highlight };
enum class HintForm { File, Item };

struct Position {
  int row;
  int column;
};

struct SelectionRules {
  int lowest;
  int highest;
  EndRule end_rule;
  MarkerStyle marker_style;
  Position (*marker_position)(int index);
  bool marker_before_first_key;
  HintForm hint_form;
};

// clang-format off
// The overview's rows when every summary line fits one row; the overview hands in where its
// lines really start.
inline constexpr SelectionRules slot_overview_selection{
    .lowest = 0, .highest = 3, .end_rule = EndRule::Stop, .marker_style = MarkerStyle::Pointer,
    .marker_position = [](int slot) { return Position{slot + 1, 1}; },
    .marker_before_first_key = true, .hint_form = HintForm::File};
inline constexpr SelectionRules action_menu_selection{
    .lowest = 10, .highest = 12, .end_rule = EndRule::Stop, .marker_style = MarkerStyle::Pointer,
    .marker_position = [](int row) { return Position{row, 10}; },
    .marker_before_first_key = true, .hint_form = HintForm::Item};
inline constexpr SelectionRules difficulty_change_selection{
    .lowest = 0, .highest = 4, .end_rule = EndRule::Stop, .marker_style = MarkerStyle::Highlight,
    .marker_position = [](int level) { return Position{level + 8, 20}; },
    .marker_before_first_key = false, .hint_form = HintForm::Item};
inline constexpr SelectionRules race_change_selection{
    .lowest = 0, .highest = 7, .end_rule = EndRule::Stop, .marker_style = MarkerStyle::Highlight,
    .marker_position = [](int civilization) { return Position{civilization + 8, 10}; },
    .marker_before_first_key = false, .hint_form = HintForm::Item};
// Three columns of 23 rows: 1 to 22 at rows 3 to 24 of column 1, 23 to 45 at rows 2 to 24 of
// column 22, 46 to 67 at rows 2 to 23 of column 43.
inline constexpr SelectionRules discovery_change_selection{
    .lowest = 1, .highest = 67, .end_rule = EndRule::Wrap, .marker_style = MarkerStyle::Highlight,
    .marker_position = [](int technology) {
      return Position{technology % 23 + 2, 21 * (technology / 23) + 1};
    },
    .marker_before_first_key = false, .hint_form = HintForm::Item};
// clang-format on

// The entry text that a highlight marker writes again, for entry i.
using EntryText = std::function<std::string_view(int index)>;
// Where the marker of entry i stands, when the screen decides that as it draws.
using MarkerPositions = std::function<Position(int index)>;

// Row 25 from column 1: "[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits" or
// "[Enter] Selects item, [↑↓] Moves pointer, [q] Quits".
void write_hint_line(Grid& grid, HintForm form);
// Row 25: 80 blanks in the normal colours.
void clear_hint_line(Grid& grid);

// Runs one selection from `start` (used as given, not tested against the range). Gives the chosen
// index on Enter, with the marker erased and the hint line cleared; gives nothing when the user
// pressed q, with the marker erased and the hint line left standing. `marker_positions`, when
// given, takes the place of the rules' marker position.
std::optional<int> run_pointer_selection(Grid& grid, Console& console, const SelectionRules& rules,
                                         int start, const EntryText& entry_text = {},
                                         const MarkerPositions& marker_positions = {});

}  // namespace varnhol
