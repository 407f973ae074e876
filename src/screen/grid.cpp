/*
 * Keeps a cursor over a fixed array of cells and stores each written byte with the colours in
 * force. Column 81 is a waiting state: a full row breaks only when more text arrives. At the last
 * row a break returns to column 1, so further text overwrites that row.
 */
#include "screen/grid.hpp"

#include "tables/failure.hpp"

namespace varnhol {

void Grid::clear() {
  set_normal_colours();
  cells_.fill(Cell{});
  row_ = 1;
  column_ = 1;
}

void Grid::place_cursor(int row, int column) {
  if (row < 1 || row > screen_rows || column < 1 || column > screen_columns) {
    throw Failure(FailureKind::SubscriptOutOfRange);
  }
  row_ = row;
  column_ = column;
}

void Grid::line_break() {
  if (row_ < screen_rows) ++row_;
  column_ = 1;
}

void Grid::put(unsigned char byte) {
  if (column_ > screen_columns) line_break();
  cells_[index_of(row_, column_)] = Cell{byte, foreground_, background_};
  ++column_;
}

void Grid::write(std::string_view text) {
  const int columns_left = screen_columns + 1 - column_;
  // From column 70, 11 columns are left, so 12 bytes move whole to the next row; from column 1 a
  // longer text is split by put instead.
  if (column_ != 1 && static_cast<int>(text.size()) > columns_left) line_break();
  for (const char c : text) put(static_cast<unsigned char>(c));
}

void Grid::write_line(std::string_view text) {
  write(text);
  line_break();
}

std::string Grid::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= screen_columns; ++column) {
    text += static_cast<char>(at(row, column).byte);
  }
  return text;
}

}  // namespace varnhol
