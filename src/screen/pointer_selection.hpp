// The pointer selection, the one way every choice is made: a marker on the current entry, the
// up and down keys move it, Enter chooses, q ends the program. Five screens use it; what sets
// them apart is data.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "screen/grid.hpp"
#include "screen/keyboard.hpp"

namespace varnhol {

enum class EndRule { Stop, Wrap };
enum class MarkerStyle { Pointer, Highlight };
enum class HintForm { File, Item };

struct Position {
  int row;
  int column;
};

struct SelectionInstance {
  int lowest;
  int highest;
  EndRule end_rule;
  MarkerStyle marker_style;
  Position (*marker_position)(int index);
  bool marker_before_first_key;
  HintForm hint_form;
};

inline constexpr SelectionInstance slot_overview_selection{
    0, 3, EndRule::Stop, MarkerStyle::Pointer, [](int i) { return Position{i + 1, 1}; }, true,
    HintForm::File};
inline constexpr SelectionInstance action_menu_selection{
    10, 12, EndRule::Stop, MarkerStyle::Pointer, [](int i) { return Position{i, 10}; }, true,
    HintForm::Item};
inline constexpr SelectionInstance difficulty_change_selection{
    0, 4, EndRule::Stop, MarkerStyle::Highlight, [](int i) { return Position{i + 8, 20}; },
    false, HintForm::Item};
inline constexpr SelectionInstance race_change_selection{
    0, 7, EndRule::Stop, MarkerStyle::Highlight, [](int i) { return Position{i + 8, 10}; },
    false, HintForm::Item};
inline constexpr SelectionInstance discovery_change_selection{
    1, 67, EndRule::Wrap, MarkerStyle::Highlight,
    [](int i) { return Position{i % 23 + 2, 21 * (i / 23) + 1}; }, false, HintForm::Item};

// The entry text that a highlight marker writes again, for entry i.
using EntryText = std::function<std::string_view(int index)>;

// Row 25 from column 1: "[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits" or
// "[Enter] Selects item, [↑↓] Moves pointer, [q] Quits".
void write_hint_line(Grid& grid, HintForm form);
// Row 25: 80 blanks in the normal colours.
void clear_hint_line(Grid& grid);

// Runs one selection from `start` (used as given, not tested against the range). Gives the chosen
// index on Enter, with the marker erased and the hint line cleared; gives nothing when the user
// pressed q, with the marker erased and the hint line left standing.
std::optional<int> run_pointer_selection(Grid& grid, Keyboard& keyboard,
                                         const SelectionInstance& instance, int start,
                                         const EntryText& entry_text = {});

}  // namespace varnhol
