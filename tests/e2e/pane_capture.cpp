/*
 * Replays a pane's captured text, escape sequences included, onto a fixed grid of cells, so that
 * tests can ask what stands where and in which style. The constructor does all the parsing in one
 * pass: colour sequences change a running style, other escape sequences are skipped, and each
 * remaining character is stored with the style then in force. The queries only read the finished
 * grid, and the text queries build on the bounds-checked cell lookup.
 */
#include "pane_capture.hpp"

#include <cstddef>
#include <cstdlib>
#include <stdexcept>

namespace varnhol::e2e {

namespace {

std::string colour_name(int colour) {
  return colour == default_colour ? "default" : std::to_string(colour);
}

// The parameters of one CSI sequence; an empty one counts as 0.
std::vector<int> parameters_of(std::string_view text) {
  std::vector<int> numbers{0};
  for (const char c : text) {
    // Colons separate like semicolons, so 38:5:200 and 38;5;200 both give 38, 5, 200.
    if (c == ';' || c == ':') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

void apply_sgr(Style& style, const std::vector<int>& codes) {
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const int code = codes[k];
    if (code == 0) {
      style = Style{};
    } else if (code == 1) {
      style.bold = true;
    } else if (code == 22) {
      style.bold = false;
    } else if (code == 7) {
      style.reverse = true;
    } else if (code == 27) {
      style.reverse = false;
    } else if (code >= 30 && code <= 37) {
      style.foreground = code - 30;
    } else if (code >= 90 && code <= 97) {
      // Bright colours follow the eight plain ones: 93 becomes 11.
      style.foreground = code - 90 + 8;
    } else if (code == 39) {
      style.foreground = default_colour;
    } else if (code >= 40 && code <= 47) {
      style.background = code - 40;
    } else if (code >= 100 && code <= 107) {
      style.background = code - 100 + 8;
    } else if (code == 49) {
      style.background = default_colour;
    } else if ((code == 38 || code == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
      (code == 38 ? style.foreground : style.background) = codes[k + 2];
      // Skips the colour's own parameters; otherwise the 1 in 38;5;1 would also turn on bold.
      k += 2;
    } else if ((code == 38 || code == 48) && k + 4 < codes.size() && codes[k + 1] == 2) {
      // A direct colour is never drawn by the program; keep it apart from every palette colour.
      (code == 38 ? style.foreground : style.background) =
          0x1000000 + (codes[k + 2] << 16) + (codes[k + 3] << 8) + codes[k + 4];
      k += 4;
    }
    // Other attributes (underline, italics, ...) are not drawn by the program.
  }
}

// Length in bytes of the character that starts with this byte: 0xE2 gives 3. A byte that cannot
// start one counts as 1, so the parser still advances.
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
  // Lives outside the loop because a style stays in force across line ends until a sequence
  // changes it.
  Style style;
  int row = 1;
  int column = 1;
  std::size_t i = 0;
  while (i < raw_.size()) {
    const unsigned char c = static_cast<unsigned char>(raw_[i]);
    if (c == '\x1b') {
      if (i + 1 < raw_.size() && raw_[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < raw_.size() && !(raw_[end] >= 0x40 && raw_[end] <= 0x7E)) ++end;
        if (end < raw_.size() && raw_[end] == 'm') {
          apply_sgr(style, parameters_of(std::string_view(raw_).substr(i + 2, end - i - 2)));
        }
        // Without a final byte, end is the text's size, so this steps past it and the loop stops.
        i = end + 1;
      } else if (i + 1 < raw_.size() && raw_[i + 1] == ']') {
        // An operating-system command (a hyperlink, say): up to BEL or ESC backslash.
        std::size_t end = i + 2;
        while (end < raw_.size() && raw_[end] != '\x07' &&
               !(raw_[end] == '\x1b' && end + 1 < raw_.size() && raw_[end + 1] == '\\')) {
          ++end;
        }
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
    // Characters outside the grid are dropped, but the position still advances.
    if (row >= 1 && row <= rows_ && column >= 1 && column <= columns_) {
      // Rows and columns count from 1, cells from 0 row by row: with 8 columns, row 2, column 3 is
      // cell 10.
      PaneCell& cell = cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
      cell.glyph = raw_.substr(i, length);
      cell.style = style;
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
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

std::string PaneCapture::row_text(int row) const {
  std::string line;
  // Length in bytes up to the last glyph that is not a space; trailing blanks are cut, whatever
  // their style.
  std::size_t kept = 0;
  for (int column = 1; column <= columns_; ++column) {
    const std::string& glyph = at(row, column).glyph;
    line += glyph;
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
    // Taken before the newline is added, so blank rows at the bottom and the last newline go,
    // while blank rows between others stay.
    if (!row_text(row).empty()) kept = out.size();
    out += '\n';
  }
  out.resize(kept);
  return out;
}

// Searches each trimmed row by itself, so text that wraps onto the next row is not found.
bool PaneCapture::contains(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace varnhol::e2e
