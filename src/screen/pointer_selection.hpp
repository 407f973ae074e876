// The pointer selection, the one way every choice is made: a marker on the current entry, the
// up and down keys move it, Enter chooses, q ends the program. Five screens use it; what sets
// them apart is data, its SelectionRules, and where its entries stand, both of which each screen
// keeps beside its own drawing.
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
  bool marker_before_first_key;
  HintForm hint_form;
};

// The entry text that a highlight marker writes again, for entry i.
using EntryText = std::function<std::string_view(int index)>;
// Where the marker of entry i stands: where the screen writes entry i.
using MarkerPositions = std::function<Position(int index)>;

// Writes the text of every entry, lowest to highest, where its marker stands: the list that a
// highlight marker then marks.
void write_entries(Grid& grid, const SelectionRules& rules, const MarkerPositions& positions,
                   const EntryText& entry_text);

// Row 25 from column 1: "[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits" or
// "[Enter] Selects item, [↑↓] Moves pointer, [q] Quits".
void write_hint_line(Grid& grid, HintForm form);
// Row 25: 80 blanks in the normal colours.
void clear_hint_line(Grid& grid);

// Runs one selection from `start` (used as given, not tested against the range). Gives the chosen
// index on Enter, with the marker erased and the hint line cleared; gives nothing when the user
// pressed q, with the marker erased and the hint line left standing. `entry_text` is needed for
// the highlight style only.
std::optional<int> run_pointer_selection(Grid& grid, Console& console, const SelectionRules& rules,
                                         const MarkerPositions& positions, int start,
                                         const EntryText& entry_text = {});

}  // namespace varnhol
