/*
 * Turns grids into text that tests can compare, and plays a fixed list of keys to the code that
 * waits for them. Both pictures share the walk in lines_of and differ only in what they append for
 * a cell and which character counts as blank.
 */
#include "screen_pictures.hpp"

#include <stdexcept>

#include "screen/code_page_437.hpp"
#include "terminal_text.hpp"

namespace varnhol::testing {

namespace {

template <typename CellToText>
std::string lines_of(const Grid& grid, char blank, CellToText cell_to_text) {
  std::string out;
  for (int row = 1; row <= screen_rows; ++row) {
    std::string line;
    for (int column = 1; column <= screen_columns; ++column) {
      cell_to_text(line, grid.at(row, column));
    }
    while (!line.empty() && line.back() == blank) line.pop_back();
    out += line;
    if (row < screen_rows) out += '\n';
  }
  return out;
}

}  // namespace

KeyText ScriptedConsole::wait_for_key(const Grid& screen) {
  // Kept before the script is checked, so the wait that throws leaves its screen too: two keys and
  // three waits give three screens.
  screens_.push_back(screen);
  if (next_ == keys_.size()) throw ScriptEnded();
  return keys_[next_++];
}

Grid scribbled_grid() {
  Grid grid;
  grid.clear();
  grid.set_highlight_colours();
  for (int row = 1; row <= screen_rows; ++row) {
    grid.place_cursor(row, 1);
    grid.write(std::string(screen_columns, 'x'));
  }
  return grid;
}

std::string picture(const Grid& grid) {
  return lines_of(grid, ' ', [](std::string& line, const Cell& cell) {
    terminal_text::append_utf8(line, glyph_of(cell.byte));
  });
}

std::string colour_picture(const Grid& grid) {
  return lines_of(grid, '.', [](std::string& line, const Cell& cell) {
    // A '?' marks a cell that is not a highlight and yet differs from a plain cell with the same
    // byte.
    line += cell.is_highlight() ? '#' : cell == Cell{cell.byte} ? '.' : '?';
  });
}

std::string code_page_437_text(const std::string& text) {
  std::string bytes;
  for (const char32_t code_point : terminal_text::code_points(text)) {
    const auto byte = byte_of(code_point);
    if (!byte) throw std::invalid_argument("no glyph of code page 437 in " + text);
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

}  // namespace varnhol::testing
