// How a terminal that works by escape sequences is brought from what it shows to a new grid, in
// the fewest bytes its description allows: only the runs of changed cells, each reached by the
// shortest cursor motion, blanks erased where the terminal erases in the wanted colours, and the
// colours of the last update kept for the next one. Pure: it knows the terminal only through the
// sequences and traits it is given, and gives each update as one string of bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "screen/changed_runs.hpp"
#include "screen/grid.hpp"

namespace varnhol {

// The sequences a drawing may use. Each comes from the terminal's description, ready to send
// (padding already waited out or dropped); a terminal without one gives an empty string.
enum class Sequence : std::uint8_t {
  CursorHome,
  CarriageReturn,
  CursorRight1,
  CursorLeft1,
  CursorDown1,
  CursorUp1,
  ClearScreen,
  ClearToLineEnd,
  AttributesOff,
  Bold,
  Reverse,
  LineDrawingOn,
  LineDrawingOff,
  MarginsOff,
  MarginsOn,
  InsertOn,
  InsertOff,
  InsertCharacter,
};
inline constexpr int sequence_count = 18;

// The sequences that take a number: a count of cells or rows, a column or row (from 1) or a colour
// of the terminal's palette.
enum class NumberedSequence : std::uint8_t {
  ColumnAddress,
  RowAddress,
  CursorRight,
  CursorLeft,
  CursorDown,
  CursorUp,
  EraseCharacters,
  InsertCharacters,
  Foreground,
  Background,
};
inline constexpr int numbered_sequence_count = 10;

class TerminalSequences {
 public:
  virtual ~TerminalSequences() = default;
  virtual const std::string& plain(Sequence sequence) = 0;
  virtual const std::string& numbered(NumberedSequence sequence, int number) = 0;
  // Row and column from 1.
  virtual const std::string& cursor_to(int row, int column) = 0;
};

// What a cell's byte is sent as: its character in the terminal's character set, and whether it is
// one of the line-drawing set (sent between LineDrawingOn and LineDrawingOff).
struct Glyph {
  std::string bytes;
  bool line_drawing = false;
};

struct TerminalTraits {
  bool auto_margins = true;              // writing the last column moves the cursor on
  bool eats_newline_glitch = true;       // ... only with the next character, as a VT100 does
  bool background_colour_erase = false;  // erasing fills with the current background
  int colours = 0;                       // 0: none, shown in plain and reversed cells
  bool line_feed_moves_down = false;     // LF reaches the terminal as it is (no output processing)
  std::array<Glyph, 256> glyphs;         // every byte of code page 437
};

// A terminal can write its bottom-right cell without scrolling unless it wraps at once after the
// last column and has no way to write that cell otherwise.
bool writes_bottom_right_cell(const TerminalTraits& traits, TerminalSequences& sequences);

class TerminalDrawing {
 public:
  TerminalDrawing(TerminalSequences& sequences, TerminalTraits traits);

  // Forgets what the terminal shows (a new window size, a stop and continue, a write that
  // failed, output from anyone else): the next update clears and draws everything. `rows` and
  // `columns` are the window's size, at least 25 x 80; outside the grid it shows normal blanks.
  void forget(int rows, int columns);

  // The bytes that turn what the terminal shows into `grid`, appended to `out`.
  void update(const Grid& grid, std::string& out);

  // The bytes that clear the window (of any size) to normal blanks and write `lines` from its top
  // left corner, each cut at the window's edge. An update after it needs forget() first.
  void notice(int rows, int columns, std::span<const std::string> lines, std::string& out);

 private:
  struct Style {
    int foreground = -1;  // -1: the terminal's own colour
    int background = -1;
    bool bold = false;
    bool reverse = false;
    bool line_drawing = false;
    friend bool operator==(const Style&, const Style&) = default;
  };
  Style style_of(const Cell& cell) const;
  bool is_blank(const Cell& cell) const {
    const Glyph& glyph = traits_.glyphs[cell.byte];
    return glyph.bytes == " " && !glyph.line_drawing;
  }
  Style blank_style(const Cell& cell) const;
  bool erases_to(const Cell& blank) const;
  void set_style(const Style& wanted, std::string& out);
  void set_style_for(const Cell& cell, std::string& out);
  void clear_window(std::string& out);
  void move_to(int row, int column, std::string& out);
  int rewrite_cost(int row, int from, int to) const;
  void put(int row, int column, const Cell& cell, std::string& out);
  void put_bottom_right(const Cell& cell, std::string& out);
  void draw_row(int row, std::string& out);
  Cell& shown_at(int row, int column) {
    return shown_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column - 1)];
  }
  Cell& wanted_at(int row, int column) {
    return wanted_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
                   static_cast<std::size_t>(column - 1)];
  }
  const Cell& wanted_at(int row, int column) const {
    return wanted_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
                   static_cast<std::size_t>(column - 1)];
  }

  TerminalSequences& sequences_;
  TerminalTraits traits_;
  int rows_ = 0;
  int columns_ = 0;
  bool forgotten_ = true;
  std::vector<Cell> shown_;  // the window, row by row
  std::vector<Cell> wanted_;
  std::vector<CellRun> runs_;
  // Where the cursor is (from 1), while known: it is not after writing the last column.
  bool cursor_known_ = false;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool style_known_ = false;
  Style style_;
  // The cell the style was last set for: the next cell of the same colours and kind needs none.
  std::optional<Cell> styled_for_;
};

}  // namespace varnhol
