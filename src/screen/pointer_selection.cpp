#include "screen/pointer_selection.hpp"

#include <string>

namespace varnhol {

namespace {

constexpr unsigned char pointer_byte = 16;

void draw_marker(Grid& grid, const SelectionRules& rules, int index, const EntryText& entry_text,
                 const MarkerPositions& positions, bool highlighted) {
  const Position at = positions(index);
  grid.place_cursor(at.row, at.column);
  if (highlighted) grid.set_highlight_colours();
  if (rules.marker_style == MarkerStyle::Pointer) {
    grid.write(highlighted ? std::string(1, static_cast<char>(pointer_byte)) : std::string(" "));
  } else {
    grid.write(entry_text(index));
  }
  grid.set_normal_colours();
}

// One step from the current index, which may lie outside the range when the start did: the stop
// rule moves unless the index is already at (or past) the end it moves towards, the wrap rule
// moves and jumps to the other end only once it has passed this one.
int moved(const SelectionRules& rules, int index, int step) {
  const int next = index + step;
  if (rules.end_rule == EndRule::Stop) {
    const bool at_end = step < 0 ? index <= rules.lowest : index >= rules.highest;
    // With a range of 1 to 5 and a start of 7, down stays at 7 and up gives 6.
    return at_end ? index : next;
  }
  if (step < 0) return next < rules.lowest ? rules.highest : next;
  // With a range of 1 to 5, down from 5 gives 6, which is past the end and becomes 1.
  return next > rules.highest ? rules.lowest : next;
}

}  // namespace

void write_entries(Grid& grid, const SelectionRules& rules, const MarkerPositions& positions,
                   const EntryText& entry_text) {
  for (int index = rules.lowest; index <= rules.highest; ++index) {
    const Position at = positions(index);
    grid.place_cursor(at.row, at.column);
    grid.write(entry_text(index));
  }
}

void write_hint_line(Grid& grid, HintForm form) {
  grid.place_cursor(screen_rows, 1);
  grid.write(form == HintForm::File
                 ? "[Enter] Selects the File, [\x18\x19] Moves pointer, [q] Quits"
                 : "[Enter] Selects item, [\x18\x19] Moves pointer, [q] Quits");
}

void clear_hint_line(Grid& grid) {
  grid.place_cursor(screen_rows, 1);
  grid.set_normal_colours();
  grid.write(std::string(screen_columns, ' '));
}

std::optional<int> run_pointer_selection(Grid& grid, Console& console, const SelectionRules& rules,
                                         const MarkerPositions& positions, int start,
                                         const EntryText& entry_text) {
  int current = start;
  if (rules.marker_before_first_key) {
    draw_marker(grid, rules, current, entry_text, positions, true);
  }
  for (;;) {
    const KeyText key = console.wait_for_key(grid);
    draw_marker(grid, rules, current, entry_text, positions, false);
    if (key.code() == up_code) current = moved(rules, current, -1);
    if (key.code() == down_code) current = moved(rules, current, +1);
    if (key.code() == enter_code) {
      clear_hint_line(grid);
      return current;
    }
    if (key.is_quit()) return std::nullopt;
    draw_marker(grid, rules, current, entry_text, positions, true);
  }
}

}  // namespace varnhol
