// The screen: an 80x25 grid of cells in code page 437, written only through a cursor. It knows no
// terminal and no saved game; the terminal shows it, tests read it.
//
// Writing follows the DOS text screen: a text that does not fit into the rest of the cursor's row,
// while the cursor is not in column 1, starts at column 1 of the next row; a text may end exactly
// at column 80, and the cursor moves on only with the next character or line break. The screen
// never scrolls: past row 25 the cursor stays on row 25.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace varnhol {

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;
inline constexpr std::size_t screen_cells = std::size_t{screen_rows} * screen_columns;

inline constexpr int normal_foreground = 7;
inline constexpr int normal_background = 0;
inline constexpr int highlight_foreground = 14;
inline constexpr int highlight_background = 1;

struct Cell {
  unsigned char byte = ' ';
  std::uint8_t foreground = normal_foreground;
  std::uint8_t background = normal_background;

  bool is_highlight() const {
    return foreground == highlight_foreground && background == highlight_background;
  }
  friend bool operator==(const Cell&, const Cell&) = default;
};
// Equal cells are equal bytes, so that rows can be compared as memory.
static_assert(std::has_unique_object_representations_v<Cell>);

class Grid {
 public:
  // Blanks every cell in the normal colours and puts the cursor at row 1, column 1.
  void clear();

  // Rows 1 to 25, columns 1 to 80; anything else throws Failure(SubscriptOutOfRange).
  void place_cursor(int row, int column);
  void set_normal_colours() { foreground_ = normal_foreground, background_ = normal_background; }
  void set_highlight_colours() {
    foreground_ = highlight_foreground, background_ = highlight_background;
  }

  // Writes a text of code-page-437 bytes at the cursor, without and with a line break.
  void write(std::string_view text);
  void write_line(std::string_view text);

  // Unchecked: rows 1 to 25, columns 1 to 80 only.
  const Cell& at(int row, int column) const { return cells_[index_of(row, column)]; }
  // The 80 cells of one row, 1 to 25.
  std::span<const Cell, screen_columns> row_cells(int row) const {
    return std::span<const Cell, screen_columns>(&cells_[index_of(row, 1)], screen_columns);
  }
  int cursor_row() const { return row_; }
  // 81 while a text that ended at column 80 waits for the next character.
  int cursor_column() const { return column_; }

  // The bytes of one row, 80 of them.
  std::string row_text(int row) const;

 private:
  static std::size_t index_of(int row, int column) {
    return static_cast<std::size_t>(row - 1) * screen_columns +
           static_cast<std::size_t>(column - 1);
  }
  void line_break();
  void put(unsigned char byte);

  std::array<Cell, screen_cells> cells_{};
  int row_ = 1;
  int column_ = 1;
  std::uint8_t foreground_ = normal_foreground;
  std::uint8_t background_ = normal_background;
};

}  // namespace varnhol
