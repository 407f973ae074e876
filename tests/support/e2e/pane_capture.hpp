// A tmux pane as the end-to-end tests read it: `capture-pane -p -e -N` parsed into cells, each with
// its glyph and the colours and attributes its SGR codes gave it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal_text.hpp"

namespace varnhol::e2e {

using terminal_text::default_colour;

struct Style {
  int foreground = default_colour;  // 0-7 dark, 8-15 bright, up to 255
  int background = default_colour;
  bool bold = false;
  bool reverse = false;
  friend bool operator==(const Style&, const Style&) = default;
};

std::string describe(const Style& style);

struct PaneCell {
  std::string glyph = " ";  // one code point, UTF-8
  Style style;
};

class PaneCapture {
 public:
  PaneCapture() = default;
  // `text` as capture-pane prints it: one line per row, SGR codes whose state carries on across
  // line ends. Rows and columns beyond the text are blanks in the default style.
  PaneCapture(std::string text, int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const std::string& raw() const { return raw_; }

  // Rows and columns from 1.
  const PaneCell& at(int row, int column) const;
  // The glyphs of a row with its trailing blanks cut.
  std::string row_text(int row) const;
  // Every row's text, joined with line breaks, trailing empty rows cut.
  std::string text() const;
  bool contains(std::string_view text) const;

  // Up to `limit` cells whose style differs from what `expected(row, column)` gives, described
  // one per line; empty when all match.
  template <typename Expected>
  std::string style_mismatches(Expected expected, int limit = 12) const {
    std::string out;
    int found = 0;
    for (int row = 1; row <= rows_; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        const PaneCell& cell = at(row, column);
        const Style want = expected(row, column);
        if (shows_as(cell, want)) continue;
        if (found++ < limit) {
          out += "row " + std::to_string(row) + " column " + std::to_string(column) + " '" +
                 cell.glyph + "': " + describe(cell.style) + ", expected " + describe(want) + "\n";
        }
      }
    }
    if (found > limit) out += "... " + std::to_string(found - limit) + " more\n";
    return out;
  }

  friend bool operator==(const PaneCapture& a, const PaneCapture& b) { return a.raw_ == b.raw_; }

  // Whether the cell looks as a cell of style `want` does. A blank that is not reversed shows only
  // its background: its foreground and boldness are whatever the terminal had when it was drawn.
  static bool shows_as(const PaneCell& cell, const Style& want) {
    if (cell.glyph == " " && !cell.style.reverse && !want.reverse) {
      return cell.style.background == want.background;
    }
    return cell.style == want;
  }

 private:
  std::string raw_;
  int rows_ = 0;
  int columns_ = 0;
  std::vector<PaneCell> cells_;
};

}  // namespace varnhol::e2e
