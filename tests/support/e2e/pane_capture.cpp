/*
 * Turns a terminal capture with escape sequences into a grid of cells, each with a glyph and the
 * style it was drawn in, and answers questions about that grid. The constructor parses the text
 * once, carrying the current style, row and column along. The text queries then build on each
 * other: contains and text use row_text, which reads its cells through the bounds-checked at.
 */
#include "pane_capture.hpp"

#include <cstddef>
#include <cstdlib>
#include <stdexcept>

#include "terminal_text.hpp"

namespace varnhol::e2e {

namespace {

std::string colour_name(int colour) {
  return colour == default_colour ? "default" : std::to_string(colour);
}

// The parameters of one CSI sequence; an empty one counts as 0.
std::vector<int> parameters_of(std::string_view text) {
  // Starting with one 0 makes an empty text give {0}, which resets the style in SGR. "1;31" gives
  // {1, 31}, and "1;" gives {1, 0}.
  std::vector<int> numbers{0};
  for (const char c : text) {
    if (c == ';' || c == ':') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

// Only the colours, bold and reverse video are drawn by the program; the other attributes
// (underline, italics, ...) are left out.
Style drawn_style(const terminal_text::Style& style) {
  return {style.foreground, style.background, (style.attributes & terminal_text::bold) != 0,
          (style.attributes & terminal_text::reverse) != 0};
}

// The length comes from the lead byte alone: 0xE2, which starts "►", shifted right by 4 is 0xE, so
// three bytes. A stray continuation byte counts as 1, which keeps the parser moving.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

}  // namespace

std::string describe(const Style& style) {
  std::string text = colour_name(style.foreground) + " on " + colour_name(style.background);
  if (style.bold) text += " bold";
  if (style.reverse) text += " reverse";
  return text;
}

PaneCapture::PaneCapture(std::string text, int rows, int columns)
    : raw_(std::move(text)),
      rows_(rows),
      columns_(columns),
      cells_(static_cast<std::size_t>(rows * columns)) {
  // Lives across the whole loop: a style set by one sequence holds for all later cells, over line
  // breaks too, until another sequence changes it.
  terminal_text::Style style;
  int row = 1;
  int column = 1;
  std::size_t i = 0;
  while (i < raw_.size()) {
    const unsigned char c = static_cast<unsigned char>(raw_[i]);
    if (c == '\x1b') {
      if (i + 1 < raw_.size() && raw_[i + 1] == '[') {
        // The sequence runs to its first byte from 0x40 to 0x7E. Only those ending in m change the
        // style; the others are skipped. If the text ends first, i lands past the end and the loop
        // stops.
        std::size_t end = i + 2;
        while (end < raw_.size() && !(raw_[end] >= 0x40 && raw_[end] <= 0x7E)) ++end;
        if (end < raw_.size() && raw_[end] == 'm') {
          terminal_text::apply_sgr(
              style, parameters_of(std::string_view(raw_).substr(i + 2, end - i - 2)));
        }
        i = end + 1;
      } else if (i + 1 < raw_.size() && raw_[i + 1] == ']') {
        // An operating-system command (a hyperlink, say): up to BEL or ESC backslash.
        std::size_t end = i + 2;
        while (end < raw_.size() && raw_[end] != '\x07' &&
               !(raw_[end] == '\x1b' && end + 1 < raw_.size() && raw_[end + 1] == '\\')) {
          ++end;
        }
        // Steps over the terminator: one byte for BEL, two for ESC backslash.
        i = end + (end < raw_.size() && raw_[end] == '\x07' ? 1 : 2);
      } else {
        i += 2;
      }
      continue;
    }
    if (c == '\n') {
      ++row;
      column = 1;
      ++i;
      continue;
    }
    const std::size_t length = utf8_length(c);
    // Characters outside the grid are parsed but not stored, and cells the text never reaches keep
    // their default content.
    if (row >= 1 && row <= rows_ && column >= 1 && column <= columns_) {
      PaneCell& cell = cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
      cell.glyph = raw_.substr(i, length);
      cell.style = drawn_style(style);
    }
    ++column;
    i += length;
  }
}

const PaneCell& PaneCapture::at(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    throw std::out_of_range("no cell at row " + std::to_string(row) + ", column " +
                            std::to_string(column));
  }
  // Rows and columns count from 1, the cells from 0: with 80 columns, row 2, column 3 is cell 82.
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

std::string PaneCapture::row_text(int row) const {
  std::string line;
  std::size_t kept = 0;
  for (int column = 1; column <= columns_; ++column) {
    const std::string& glyph = at(row, column).glyph;
    line += glyph;
    // Counts bytes, not columns, since a glyph may take several; cutting there drops trailing
    // blanks without splitting a character.
    if (glyph != " ") kept = line.size();
  }
  line.resize(kept);
  return line;
}

std::string PaneCapture::text() const {
  std::string out;
  std::size_t kept = 0;
  for (int row = 1; row <= rows_; ++row) {
    out += row_text(row);
    // Moves only on rows with text, so blank rows at the end vanish while those in between stay as
    // line breaks.
    if (!row_text(row).empty()) kept = out.size();
    out += '\n';
  }
  out.resize(kept);
  return out;
}

bool PaneCapture::contains(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    // Rows are searched one at a time, so a text that wraps onto the next row is not found.
    if (row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace varnhol::e2e
