#include "screen/terminal_drawing.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace varnhol {

namespace {

// DOS colour n is the terminal's colour n with bits 0 and 2 swapped.
constexpr std::array<int, 16> terminal_colour{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// What the terminal shows in a cell after a clear that did not erase to the normal colours: no
// cell of a grid, so that every cell is drawn.
constexpr Cell unknown_cell{0, 0xFF, 0xFF};

// Relative motions repeated at most this often: longer, a motion with a number is shorter.
constexpr int repeated_at_most = 4;

const std::string line_feed = "\n";

// An SGR sequence of numbers only, ESC [ ... m: two of them can be sent as one.
bool is_sgr(const std::string& sequence) {
  if (sequence.size() < 4 || sequence[0] != '\033' || sequence[1] != '[' ||
      sequence.back() != 'm') {
    return false;
  }
  return std::all_of(sequence.begin() + 2, sequence.end() - 1,
                     [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

// One part of a cursor motion: a sequence sent `times` times.
struct Piece {
  const std::string* sequence = nullptr;
  int times = 0;
  std::size_t cost() const { return sequence == nullptr ? 0 : sequence->size() * times; }
};

}  // namespace

bool writes_bottom_right_cell(const TerminalTraits& traits, TerminalSequences& sequences) {
  if (!traits.auto_margins || traits.eats_newline_glitch) return true;
  const auto has = [&sequences](Sequence sequence) { return !sequences.plain(sequence).empty(); };
  return (has(Sequence::MarginsOff) && has(Sequence::MarginsOn)) ||
         (has(Sequence::InsertOn) && has(Sequence::InsertOff)) || has(Sequence::InsertCharacter) ||
         !sequences.numbered(NumberedSequence::InsertCharacters, 1).empty();
}

TerminalDrawing::TerminalDrawing(TerminalSequences& sequences, TerminalTraits traits)
    : sequences_(sequences), traits_(std::move(traits)) {
  forget(screen_rows, screen_columns);
}

void TerminalDrawing::forget(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  const auto cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  shown_.assign(cells, unknown_cell);
  wanted_.assign(cells, Cell{});
  forgotten_ = true;
  cursor_known_ = false;
  // Whoever had the terminal meanwhile may have set any colours.
  style_known_ = false;
  styled_for_.reset();
}

TerminalDrawing::Style TerminalDrawing::style_of(const Cell& cell) const {
  Style style;
  if (traits_.colours > 0) {
    style.foreground = terminal_colour[cell.foreground & 15];
    style.background = terminal_colour[cell.background & 7];
    // Eight colours: the bright half is the bold dark one.
    if (traits_.colours < 16 && style.foreground >= 8) {
      style.foreground -= 8;
      style.bold = true;
    }
  } else {
    style.reverse = !(cell.foreground == normal_foreground && cell.background == normal_background);
  }
  style.line_drawing = traits_.glyphs[cell.byte].line_drawing;
  return style;
}

// A blank shows only its background (in reverse, its foreground): the rest of the style is
// whatever the terminal has.
TerminalDrawing::Style TerminalDrawing::blank_style(const Cell& cell) const {
  const Style own = style_of(cell);
  if (!style_known_) return own;
  Style style = style_;
  if (traits_.colours > 0) {
    style.background = own.background;
  } else {
    style.reverse = own.reverse;
  }
  return style;
}

bool TerminalDrawing::erases_to(const Cell& blank) const {
  if (traits_.colours > 0) return traits_.background_colour_erase;
  // Without colours an erase gives plain blanks, the normal ones.
  return !style_of(blank).reverse;
}

void TerminalDrawing::set_style(const Style& wanted, std::string& out) {
  if (style_known_ && style_ == wanted) return;
  const bool line_drawing_stays = style_.line_drawing && !wanted.line_drawing &&
                                  sequences_.plain(Sequence::LineDrawingOff).empty();
  if (!style_known_ || (style_.bold && !wanted.bold) || (style_.reverse && !wanted.reverse) ||
      line_drawing_stays) {
    // Attributes are taken away only all at once, with the colours and the line-drawing set.
    out += sequences_.plain(Sequence::AttributesOff);
    style_ = Style{};
    style_known_ = true;
  }
  if (wanted.bold && !style_.bold) out += sequences_.plain(Sequence::Bold);
  if (wanted.reverse && !style_.reverse) out += sequences_.plain(Sequence::Reverse);
  const std::string* foreground = nullptr;
  const std::string* background = nullptr;
  if (wanted.foreground >= 0 && wanted.foreground != style_.foreground) {
    foreground = &sequences_.numbered(NumberedSequence::Foreground, wanted.foreground);
  }
  if (wanted.background >= 0 && wanted.background != style_.background) {
    background = &sequences_.numbered(NumberedSequence::Background, wanted.background);
  }
  if (foreground != nullptr && background != nullptr && is_sgr(*foreground) &&
      is_sgr(*background)) {
    out.append(*foreground, 0, foreground->size() - 1);
    out += ';';
    out.append(*background, 2);
  } else {
    if (foreground != nullptr) out += *foreground;
    if (background != nullptr) out += *background;
  }
  if (wanted.line_drawing != style_.line_drawing) {
    out +=
        sequences_.plain(wanted.line_drawing ? Sequence::LineDrawingOn : Sequence::LineDrawingOff);
  }
  style_ = wanted;
}

void TerminalDrawing::set_style_for(const Cell& cell, std::string& out) {
  // Most cells are drawn in the colours of the one before them.
  if (style_known_ && styled_for_ && styled_for_->foreground == cell.foreground &&
      styled_for_->background == cell.background &&
      traits_.glyphs[styled_for_->byte].line_drawing == traits_.glyphs[cell.byte].line_drawing &&
      (is_blank(cell) || !is_blank(*styled_for_))) {
    return;
  }
  set_style(is_blank(cell) ? blank_style(cell) : style_of(cell), out);
  styled_for_ = cell;
}

void TerminalDrawing::clear_window(std::string& out) {
  const Cell normal{};
  const std::string& clear = sequences_.plain(Sequence::ClearScreen);
  if (clear.empty()) {
    std::fill(shown_.begin(), shown_.end(), unknown_cell);
    return;
  }
  const bool erases_to_normal = erases_to(normal);
  if (erases_to_normal) set_style_for(normal, out);
  out += clear;
  std::fill(shown_.begin(), shown_.end(), erases_to_normal ? normal : unknown_cell);
  cursor_known_ = true;
  cursor_row_ = 1;
  cursor_column_ = 1;
}

// The shortest way from where the cursor is to (row, column): an absolute position, or a vertical
// and a horizontal motion, each by number, by repeating a one-step motion or by a carriage return.
void TerminalDrawing::move_to(int row, int column, std::string& out) {
  if (cursor_known_ && cursor_row_ == row && cursor_column_ == column) return;
  std::array<Piece, 3> best{Piece{&sequences_.cursor_to(row, column), 1}};
  std::size_t best_cost = best[0].cost();
  const auto consider = [&](Piece a, Piece b, Piece c) {
    const std::size_t cost = a.cost() + b.cost() + c.cost();
    if (cost < best_cost) best = {a, b, c}, best_cost = cost;
  };
  const std::string& home = sequences_.plain(Sequence::CursorHome);
  if (row == 1 && column == 1 && !home.empty()) consider({&home, 1}, {}, {});

  if (cursor_known_) {
    std::array<Piece, 4> vertical{};
    std::size_t vertical_count = 0;
    const auto add_vertical = [&](const std::string& sequence, int times) {
      if (!sequence.empty()) vertical[vertical_count++] = {&sequence, times};
    };
    const int rows_down = row - cursor_row_;
    if (rows_down == 0) {
      vertical[vertical_count++] = {};
    } else {
      add_vertical(sequences_.numbered(NumberedSequence::RowAddress, row), 1);
      const int steps = rows_down > 0 ? rows_down : -rows_down;
      if (rows_down > 0) {
        add_vertical(sequences_.numbered(NumberedSequence::CursorDown, steps), 1);
        // A line feed moves down where nothing turns it into a new line, and only above the last
        // row, where it would scroll: the cursor moves down from a row above the one it goes to.
        const std::string& down = sequences_.plain(Sequence::CursorDown1);
        if (steps <= repeated_at_most && (down != line_feed || traits_.line_feed_moves_down)) {
          add_vertical(down, steps);
        }
        if (steps <= repeated_at_most && traits_.line_feed_moves_down && down != line_feed) {
          add_vertical(line_feed, steps);
        }
      } else {
        add_vertical(sequences_.numbered(NumberedSequence::CursorUp, steps), 1);
        if (steps <= repeated_at_most) add_vertical(sequences_.plain(Sequence::CursorUp1), steps);
      }
    }
    const auto horizontal_options = [&](int from, std::array<Piece, 3>& options) {
      std::size_t count = 0;
      const auto add = [&](const std::string& sequence, int times) {
        if (!sequence.empty()) options[count++] = {&sequence, times};
      };
      const int right = column - from;
      if (right == 0) {
        options[count++] = {};
        return count;
      }
      add(sequences_.numbered(NumberedSequence::ColumnAddress, column), 1);
      const int steps = right > 0 ? right : -right;
      // A backspace moves left within the row: the cursor is never in the first column here,
      // where a terminal that wraps back would take it to the row above.
      add(sequences_.numbered(
              right > 0 ? NumberedSequence::CursorRight : NumberedSequence::CursorLeft, steps),
          1);
      if (steps <= repeated_at_most && count < options.size()) {
        add(sequences_.plain(right > 0 ? Sequence::CursorRight1 : Sequence::CursorLeft1), steps);
      }
      return count;
    };
    std::array<Piece, 3> from_here{};
    std::array<Piece, 3> from_first{};
    const std::size_t here_count = horizontal_options(cursor_column_, from_here);
    const std::size_t first_count = horizontal_options(1, from_first);
    const std::string& carriage_return = sequences_.plain(Sequence::CarriageReturn);
    for (std::size_t v = 0; v < vertical_count; ++v) {
      for (std::size_t h = 0; h < here_count; ++h) consider(vertical[v], from_here[h], {});
      if (carriage_return.empty()) continue;
      for (std::size_t h = 0; h < first_count; ++h) {
        consider(vertical[v], {&carriage_return, 1}, from_first[h]);
      }
    }
  }
  for (const Piece& piece : best) {
    for (int k = 0; k < piece.times; ++k) out += *piece.sequence;
  }
  cursor_known_ = true;
  cursor_row_ = row;
  cursor_column_ = column;
}

// What writing the unchanged cells `from` to `to` again costs, in the style the terminal has; -1
// where one of them needs another style.
int TerminalDrawing::rewrite_cost(int row, int from, int to) const {
  if (!style_known_) return -1;
  int cost = 0;
  for (int column = from; column <= to; ++column) {
    const Cell& cell = wanted_at(row, column);
    const Style wanted = is_blank(cell) ? blank_style(cell) : style_of(cell);
    if (!(wanted == style_)) return -1;
    cost += static_cast<int>(traits_.glyphs[cell.byte].bytes.size());
  }
  return cost;
}

void TerminalDrawing::put(int row, int column, const Cell& cell, std::string& out) {
  move_to(row, column, out);
  if (row == rows_ && column == columns_ && traits_.auto_margins && !traits_.eats_newline_glitch) {
    put_bottom_right(cell, out);
    return;
  }
  set_style_for(cell, out);
  out += traits_.glyphs[cell.byte].bytes;
  shown_at(row, column) = cell;
  // After the last column the cursor is where the terminal's margins put it: an absolute
  // position comes next.
  if (column == columns_) {
    cursor_known_ = false;
  } else {
    ++cursor_column_;
  }
}

// A terminal that wraps at once after the last column scrolls when its bottom-right cell is
// written: it is written with the margins off, or one column to the left and pushed into place by
// inserting the cell that belongs there before it.
void TerminalDrawing::put_bottom_right(const Cell& cell, std::string& out) {
  const int row = rows_;
  const int column = columns_;
  shown_at(row, column) = cell;
  if (!sequences_.plain(Sequence::MarginsOff).empty() &&
      !sequences_.plain(Sequence::MarginsOn).empty()) {
    out += sequences_.plain(Sequence::MarginsOff);
    set_style_for(cell, out);
    out += traits_.glyphs[cell.byte].bytes;
    out += sequences_.plain(Sequence::MarginsOn);
    cursor_known_ = false;
    return;
  }
  const bool insert_mode = !sequences_.plain(Sequence::InsertOn).empty() &&
                           !sequences_.plain(Sequence::InsertOff).empty();
  const std::string& insert_one = sequences_.plain(Sequence::InsertCharacter).empty()
                                      ? sequences_.numbered(NumberedSequence::InsertCharacters, 1)
                                      : sequences_.plain(Sequence::InsertCharacter);
  if (!insert_mode && insert_one.empty()) return;
  const Cell left = wanted_at(row, column - 1);
  move_to(row, column - 1, out);
  set_style_for(cell, out);
  out += traits_.glyphs[cell.byte].bytes;
  cursor_column_ = column;
  move_to(row, column - 1, out);
  if (insert_mode) {
    out += sequences_.plain(Sequence::InsertOn);
    set_style_for(left, out);
    out += traits_.glyphs[left.byte].bytes;
    out += sequences_.plain(Sequence::InsertOff);
  } else {
    out += insert_one;
    set_style_for(left, out);
    out += traits_.glyphs[left.byte].bytes;
  }
  shown_at(row, column - 1) = left;
  cursor_known_ = false;
}

void TerminalDrawing::draw_row(int row, std::string& out) {
  const auto offset = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_);
  const auto width = static_cast<std::size_t>(columns_);
  changed_runs(std::span<const Cell>(shown_.data() + offset, width),
               std::span<const Cell>(wanted_.data() + offset, width), 0, runs_);
  const std::string& erase_to_end = sequences_.plain(Sequence::ClearToLineEnd);
  for (const CellRun run : runs_) {
    // Between two runs the unchanged cells are written again where that is shorter than a move.
    if (cursor_known_ && cursor_row_ == row && cursor_column_ < run.first) {
      const int rewrite = rewrite_cost(row, cursor_column_, run.first - 1);
      if (rewrite >= 0) {
        std::string motion;
        const bool was_known = cursor_known_;
        const int was_column = cursor_column_;
        move_to(row, run.first, motion);
        cursor_known_ = was_known, cursor_column_ = was_column;
        if (static_cast<std::size_t>(rewrite) <= motion.size()) {
          for (int column = cursor_column_; column < run.first; ++column) {
            put(row, column, wanted_at(row, column), out);
          }
        }
      }
    }
    int column = run.first;
    while (column <= run.last) {
      const Cell cell = wanted_at(row, column);
      if (is_blank(cell) && erases_to(cell)) {
        // The blanks from here that look alike, and the last of them that changed.
        int end = column;
        int last_changed = column;
        while (end + 1 <= columns_ && wanted_at(row, end + 1) == cell) {
          ++end;
          if (!(shown_at(row, end) == cell)) last_changed = end;
        }
        const int blanks = last_changed - column + 1;
        const auto spaces = static_cast<std::size_t>(blanks);
        if (end == columns_ && !erase_to_end.empty() && erase_to_end.size() < spaces) {
          move_to(row, column, out);
          set_style_for(cell, out);
          out += erase_to_end;
          for (int c = column; c <= columns_; ++c) shown_at(row, c) = cell;
          return;  // the rest of the row is drawn
        }
        const std::string& erase = sequences_.numbered(NumberedSequence::EraseCharacters, blanks);
        if (!erase.empty() && spaces > erase.size() + 4) {
          move_to(row, column, out);
          set_style_for(cell, out);
          out += erase;
          for (int c = column; c <= last_changed; ++c) shown_at(row, c) = cell;
          column = last_changed + 1;
          continue;
        }
      }
      put(row, column, cell, out);
      ++column;
    }
  }
}

void TerminalDrawing::update(const Grid& grid, std::string& out) {
  if (forgotten_) {
    clear_window(out);
    forgotten_ = false;
  }
  for (int row = 1; row <= screen_rows; ++row) {
    const auto cells = grid.row_cells(row);
    std::memcpy(&wanted_at(row, 1), cells.data(), cells.size_bytes());
  }
  for (int row = 1; row <= rows_; ++row) draw_row(row, out);
}

void TerminalDrawing::notice(int rows, int columns, std::span<const std::string> lines,
                             std::string& out) {
  forget(rows, columns);
  clear_window(out);
  for (int row = 1; row <= static_cast<int>(lines.size()) && row <= rows; ++row) {
    const std::string& line = lines[static_cast<std::size_t>(row - 1)];
    const int length = std::min(static_cast<int>(line.size()), columns);
    for (int column = 1; column <= length; ++column) {
      wanted_at(row, column).byte =
          static_cast<unsigned char>(line[static_cast<std::size_t>(column - 1)]);
    }
  }
  for (int row = 1; row <= rows_; ++row) draw_row(row, out);
  forgotten_ = true;
  std::fill(shown_.begin(), shown_.end(), unknown_cell);
}

}  // namespace varnhol
