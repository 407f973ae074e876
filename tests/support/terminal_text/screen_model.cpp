/*
 * Replays a program's terminal output on a grid of styled cells. feed runs a state machine over
 * the bytes: printable ones go to print, and escape sequences are gathered up to their last byte,
 * when csi applies them to the cells, cursor, style and modes. The decoder state outlives a call,
 * so a sequence or a UTF-8 character may be split between two feeds. Positions count from 0 in the
 * model but from 1 in the sequences, hence the subtractions in csi.
 */
#include "screen_model.hpp"

#include <algorithm>
#include <string>

namespace varnhol::terminal_text {

namespace {

// The DEC line-drawing set, for the bytes 0x60 to 0x7E while it is selected.
constexpr char32_t line_drawing[31] = {
    U'◆', U'▒', U'␉', U'␌', U'␍', U'␊', U'°', U'±', U'␤', U'␋', U'┘', U'┐', U'┌', U'└', U'┼', U'⎺',
    U'⎻', U'─', U'⎼', U'⎽', U'├', U'┤', U'┴', U'┬', U'│', U'≤', U'≥', U'π', U'≠', U'£', U'·'};

// Splits parameters at semicolons and colons, so 38:5:196 reads like 38;5;196. "5;;7" gives 5, -1,
// 7, and empty text gives a single -1: the result has at least one value, which lets csi read
// values[0] unchecked.
std::vector<int> numbers(std::string_view text) {
  std::vector<int> values;
  int value = -1;  // -1: the parameter was left out
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
    } else if (c == ';' || c == ':') {
      values.push_back(value);
      value = -1;
    }
  }
  values.push_back(value);
  return values;
}

// A written 0 counts as left out, as does -1 or a missing index, so a count or position taken from
// here is at least 1 when the fallback is.
int parameter(const std::vector<int>& values, std::size_t index, int fallback) {
  return index < values.size() && values[index] > 0 ? values[index] : fallback;
}

}  // namespace

// Both sizes must be at least 1, since move_to clamps to rows - 1 and columns - 1. The scrolling
// region starts as the whole screen.
ScreenModel::ScreenModel(int rows, int columns, Behaviour behaviour)
    : rows_(rows),
      columns_(columns),
      behaviour_(behaviour),
      cells_(static_cast<std::size_t>(rows * columns)),
      bottom_(rows - 1) {}

// Takes positions beyond the edges and stops at the edge, so callers need not check their sums. An
// explicit move also cancels a waiting wrap.
void ScreenModel::move_to(int row, int column) {
  row_ = std::clamp(row, 0, rows_ - 1);
  column_ = std::clamp(column, 0, columns_ - 1);
  wrap_pending_ = false;
}

// The column range is cut to the grid, so callers may pass a `to` past the edge; the row is not
// checked. The cursor and a waiting wrap stay as they are.
void ScreenModel::erase(int row, int from, int to) {
  // Erased cells take the current background and nothing else.
  Style blank;
  if (behaviour_.background_colour_erase) blank.background = style_.background;
  for (int column = std::max(from, 0); column < std::min(to, columns_); ++column) {
    cell(row, column) = {U' ', blank};
  }
}

void ScreenModel::scroll_up(int top, int bottom, int count) {
  for (int n = 0; n < count; ++n) {
    // Copying from the top down reads each row before it is overwritten; scroll_down goes from the
    // bottom up for the same reason.
    for (int row = top; row < bottom; ++row) {
      for (int column = 0; column < columns_; ++column) cell(row, column) = cell(row + 1, column);
    }
    erase(bottom, 0, columns_);
  }
}

void ScreenModel::scroll_down(int top, int bottom, int count) {
  for (int n = 0; n < count; ++n) {
    for (int row = bottom; row > top; --row) {
      for (int column = 0; column < columns_; ++column) cell(row, column) = cell(row - 1, column);
    }
    erase(top, 0, columns_);
  }
}

void ScreenModel::line_feed() {
  wrap_pending_ = false;
  // The bottom of the scrolling region counts here, not that of the screen. A cursor below the
  // region moves down without scrolling and stays on the last row.
  if (row_ == bottom_) {
    ++scrolled_;
    scroll_up(top_, bottom_, 1);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

void ScreenModel::reverse_line_feed() {
  wrap_pending_ = false;
  if (row_ == top_) {
    scroll_down(top_, bottom_, 1);
  } else if (row_ > 0) {
    --row_;
  }
}

void ScreenModel::print(char32_t character) {
  // With the line-drawing set selected, 'q' (0x71) becomes entry 17, a horizontal line.
  if (character >= 0x60 && character <= 0x7E && line_drawing_[shifted_]) {
    character = line_drawing[character - 0x60];
  }
  // The wrap put off by the last column happens now: with 80 columns the 80th character leaves the
  // cursor in column 79, and the 81st first moves to column 0 of the next row.
  if (wrap_pending_ && auto_wrap_) {
    column_ = 0;
    line_feed();
  }
  if (insert_mode_) {
    // Going from the right edge towards the cursor keeps cells from being overwritten before they
    // are copied; the last cell of the row is lost.
    for (int column = columns_ - 1; column > column_; --column) {
      cell(row_, column) = cell(row_, column - 1);
    }
  }
  cell(row_, column_) = {character, style_};
  // Kept after the line-drawing translation, so that repeating it with CSI b gives the same glyph
  // even if the set has changed since.
  last_printed_ = character;
  if (column_ == columns_ - 1) {
    // Without auto wrap the cursor stays in the last column, and further characters overwrite that
    // cell.
    if (!auto_wrap_) return;
    wrap_pending_ = true;
    if (!behaviour_.eats_newline_glitch) {
      // The cursor moves on at once: to the next row, or the screen scrolls.
      wrap_pending_ = false;
      column_ = 0;
      line_feed();
    }
  } else {
    ++column_;
  }
}

void ScreenModel::sgr(const std::vector<int>& values) {
  unknown_ += terminal_text::apply_sgr(style_, values);
}

void ScreenModel::set_mode(const std::vector<int>& values, char private_marker, bool on) {
  for (const int value : values) {
    if (private_marker == '?') {
      switch (value) {
        case 1: application_cursor_keys_ = on; break;
        case 7: auto_wrap_ = on; break;
        case 1049:
          // Acts on a change only: entering twice would otherwise overwrite the saved normal
          // screen with the alternate one.
          if (on != alternate_screen_) {
            if (on) {
              saved_cells_ = cells_;
              std::fill(cells_.begin(), cells_.end(), ScreenCell{});
            } else {
              cells_ = saved_cells_;
            }
            alternate_screen_ = on;
          }
          break;
        default: break;  // cursor visibility, blinking, mouse: nothing on the cells
      }
    } else if (value == 4) {
      insert_mode_ = on;
    }
  }
}

void ScreenModel::csi(char final, std::string_view text, char private_marker) {
  const std::vector<int> values = numbers(text);
  const int n = parameter(values, 0, 1);
  // A marker gives the final byte another meaning, so nothing but mode setting goes on from here.
  // Without this, CSI > 4 ; 1 m would turn on underline and bold. The finals m, c and n are passed
  // over without being counted as unknown.
  if (private_marker != 0 && final != 'h' && final != 'l') {
    if (final != 'm' && final != 'c' && final != 'n') ++unknown_;
    return;
  }
  switch (final) {
    case '@': {
      // Limiting the count keeps the source columns in the row. With 10 columns, the cursor in
      // column 2 and n = 3, columns 2 to 6 move to 5 to 9, and 2 to 4 are blanked.
      const int count = std::min(n, columns_ - column_);
      for (int column = columns_ - 1; column >= column_ + count; --column) {
        cell(row_, column) = cell(row_, column - count);
      }
      erase(row_, column_, column_ + count);
      wrap_pending_ = false;
      break;
    }
    // Up and down stop at the region's margin when the cursor starts on the inner side of it,
    // otherwise at the edge of the screen.
    case 'A': move_to(std::max(row_ - n, row_ >= top_ ? top_ : 0), column_); break;
    case 'B': move_to(std::min(row_ + n, row_ <= bottom_ ? bottom_ : rows_ - 1), column_); break;
    case 'C': move_to(row_, column_ + n); break;
    case 'D': move_to(row_, column_ - n); break;
    case 'E': move_to(row_ + n, 0); break;
    case 'F': move_to(row_ - n, 0); break;
    case 'G':
    case '`': move_to(row_, n - 1); break;
    case 'a': move_to(row_, column_ + n); break;
    case 'd': move_to(n - 1, column_); break;
    case 'e': move_to(row_ + n, column_); break;
    case 'H':
    case 'f': move_to(n - 1, parameter(values, 1, 1) - 1); break;
    case 'J': {
      const int mode = values[0] < 0 ? 0 : values[0];
      if (mode == 0) {
        erase(row_, column_, columns_);
        for (int row = row_ + 1; row < rows_; ++row) erase(row, 0, columns_);
      } else if (mode == 1) {
        for (int row = 0; row < row_; ++row) erase(row, 0, columns_);
        erase(row_, 0, column_ + 1);
      } else {
        // Mode 2 and any higher one clear the whole screen; the cursor does not move.
        for (int row = 0; row < rows_; ++row) erase(row, 0, columns_);
      }
      break;
    }
    case 'K': {
      const int mode = values[0] < 0 ? 0 : values[0];
      if (mode == 0) erase(row_, column_, columns_);
      if (mode == 1) erase(row_, 0, column_ + 1);
      if (mode == 2) erase(row_, 0, columns_);
      break;
    }
    case 'L':
      // Inserting or deleting lines scrolls the part of the region from the cursor's row down;
      // outside the region it does nothing.
      if (row_ >= top_ && row_ <= bottom_) scroll_down(row_, bottom_, n);
      break;
    case 'M':
      if (row_ >= top_ && row_ <= bottom_) scroll_up(row_, bottom_, n);
      break;
    case 'P': {
      // The mirror image of '@': with 10 columns, the cursor in column 2 and n = 3, columns 5 to 9
      // move to 2 to 6, and 7 to 9 are blanked.
      const int count = std::min(n, columns_ - column_);
      for (int column = column_; column + count < columns_; ++column) {
        cell(row_, column) = cell(row_, column + count);
      }
      erase(row_, columns_ - count, columns_);
      break;
    }
    case 'S': scroll_up(top_, bottom_, n); break;
    case 'T': scroll_down(top_, bottom_, n); break;
    case 'X': erase(row_, column_, column_ + n); break;
    case 'b':
      for (int i = 0; i < n; ++i) print(last_printed_);
      break;
    case 'm': sgr(values); break;
    case 'r':
      top_ = parameter(values, 0, 1) - 1;
      bottom_ = std::min(parameter(values, 1, rows_), rows_) - 1;
      // 5;20 gives rows 4 to 19. A region of fewer than two rows falls back to the whole screen.
      if (top_ >= bottom_) top_ = 0, bottom_ = rows_ - 1;
      move_to(0, 0);
      break;
    case 'h': set_mode(values, private_marker, true); break;
    case 'l': set_mode(values, private_marker, false); break;
    case 's': saved_ = {row_, column_, style_}; break;
    // Restores the position alone, while ESC 8 also brings back the style; both read the one saved
    // slot.
    case 'u': move_to(saved_.row, saved_.column); break;
    case 'c':
    case 'g':
    case 'n':
    case 't': break;  // queries, tab stops and window operations change no cell
    default: ++unknown_;
  }
}

void ScreenModel::feed(std::string_view bytes) {
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    switch (state_) {
      case State::ground:
        if (utf8_left_ > 0) {
          if ((c & 0xC0) == 0x80) {
            // E2 94 80 builds up as 0x02, 0x94, 0x2500, and is printed when no continuation bytes
            // are left.
            utf8_value_ = (utf8_value_ << 6) | (c & 0x3F);
            if (--utf8_left_ == 0) print(utf8_value_);
            continue;
          }
          // The character was cut short: a replacement is shown for it, and the byte that
          // interrupted it is then handled on its own.
          utf8_left_ = 0;
          print(U'\uFFFD');
        }
        if (c == 0x1B) {
          state_ = State::escape;
        } else if (c == '\r') {
          column_ = 0, wrap_pending_ = false;
        } else if (c == '\n' || c == 0x0B || c == 0x0C) {
          line_feed();
        } else if (c == '\b') {
          if (column_ > 0) --column_;
          wrap_pending_ = false;
        } else if (c == '\t') {
          // Tab stops are fixed at multiples of 8: from column 10 to 16, at most to the last
          // column.
          move_to(row_, std::min((column_ / 8 + 1) * 8, columns_ - 1));
        } else if (c == 0x0E) {
          shifted_ = 1;
        } else if (c == 0x0F) {
          shifted_ = 0;
        } else if (c < 0x20 || c == 0x7F) {
          // bell and the other controls change no cell
        } else if (c < 0x80) {
          print(c);
        } else if ((c & 0xE0) == 0xC0) {
          utf8_value_ = c & 0x1F, utf8_left_ = 1;
        } else if ((c & 0xF0) == 0xE0) {
          utf8_value_ = c & 0x0F, utf8_left_ = 2;
        } else if ((c & 0xF8) == 0xF0) {
          utf8_value_ = c & 0x07, utf8_left_ = 3;
        } else {
          print(U'\uFFFD');
        }
        break;
      case State::escape:
        // Most escapes end with this byte; those that go on set another state below.
        state_ = State::ground;
        switch (c) {
          case '[': state_ = State::csi, sequence_.clear(); break;
          case ']': state_ = State::osc; break;
          case 'P':
          case '_':
          case '^': state_ = State::string; break;
          case '(':
          case ')':
          case '*':
          case '+':
          case '#':
          case '%':
            state_ = State::escape_intermediate, intermediate_ = static_cast<char>(c);
            break;
          case '7': saved_ = {row_, column_, style_}; break;
          case '8': move_to(saved_.row, saved_.column), style_ = saved_.style; break;
          case 'D': line_feed(); break;
          case 'E': column_ = 0, line_feed(); break;
          case 'M': reverse_line_feed(); break;
          // A full reset also clears the scrolled and unknown counts.
          case 'c': *this = ScreenModel(rows_, columns_, behaviour_); break;
          case '=':
          case '>':
          case 'H': break;  // keypad mode and tab stops change no cell
          default: ++unknown_;
        }
        break;
      case State::escape_intermediate:
        if (intermediate_ == '(' || intermediate_ == ')') {
          // '0' selects line drawing and any other byte deselects it; after the other
          // intermediates the byte is dropped.
          line_drawing_[intermediate_ == '(' ? 0 : 1] = c == '0';
        }
        state_ = State::ground;
        break;
      case State::csi:
        // A byte in this range ends the sequence; "?25l" arrives in csi as marker '?', text "25"
        // and final 'l'.
        if (c >= 0x40 && c <= 0x7E) {
          std::string_view text(sequence_.data(), sequence_.size());
          char marker = 0;
          if (!text.empty() &&
              (text[0] == '?' || text[0] == '>' || text[0] == '=' || text[0] == '<')) {
            marker = text[0];
            text.remove_prefix(1);
          }
          if (!text.empty() && (text.back() == ' ' || text.back() == '!' || text.back() == '$' ||
                                text.back() == '"')) {
            marker = marker ? marker : text.back();  // intermediates: soft reset and the like
          }
          csi(static_cast<char>(c), text, marker);
          state_ = State::ground;
        } else {
          sequence_.push_back(static_cast<char>(c));
        }
        break;
      case State::osc:
        if (c == 0x07) state_ = State::ground;
        if (c == 0x1B) state_ = State::osc_escape;
        break;
      case State::osc_escape: state_ = c == '\\' ? State::ground : State::osc; break;
      case State::string:
        // Shares the terminator check with OSC: ESC and a backslash end the string.
        if (c == 0x1B) state_ = State::osc_escape;
        break;
    }
  }
}

}  // namespace varnhol::terminal_text
