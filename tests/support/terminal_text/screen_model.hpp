// A small terminal emulator: enough of xterm and tmux to follow what a curses or S-Lang program
// writes, so that the benchmark knows the screen before and after each key and the tests can
// replay what the drawing writes. By default it behaves as both of them do: erasing fills with
// the current background, and the cursor waits in the last column for the next character; a
// terminal without either is modelled by its Behaviour.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "terminal_text.hpp"

namespace varnhol::terminal_text {

struct ScreenCell {
  char32_t character = U' ';
  Style style;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

// Where the next character goes: row and column from 0, and whether the cursor waits in the last
// column for the next character to wrap it.
struct CursorPosition {
  int row = 0;
  int column = 0;
  bool wrap_pending = false;
};

struct Behaviour {
  bool background_colour_erase =
      true;                         // erasing fills with the current background, not the default
  bool eats_newline_glitch = true;  // after the last column the cursor waits for the next character
};

class ScreenModel {
 public:
  ScreenModel(int rows, int columns, Behaviour behaviour = {});

  void feed(std::string_view bytes);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const ScreenCell& at(int row, int column) const { return cells_[index_of(row, column)]; }
  CursorPosition cursor() const { return {row_, column_, wrap_pending_}; }
  const Style& style() const { return style_; }
  bool application_cursor_keys() const { return application_cursor_keys_; }
  bool alternate_screen() const { return alternate_screen_; }
  bool insert_mode() const { return insert_mode_; }
  bool auto_wrap() const { return auto_wrap_; }
  // Lines scrolled off the top, by a line feed on the bottom row or a wrap past the last cell.
  int scrolled() const { return scrolled_; }
  // Sequences this model did not know, so that a report can say its screens may be off.
  int unknown_sequences() const { return unknown_; }

 private:
  std::size_t index_of(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column);
  }
  ScreenCell& cell(int row, int column) { return cells_[index_of(row, column)]; }
  void print(char32_t character);
  void line_feed();
  void reverse_line_feed();
  void scroll_up(int top, int bottom, int count);
  void scroll_down(int top, int bottom, int count);
  void erase(int row, int from, int to);  // columns [from, to)
  void csi(char final, std::string_view text, char private_marker);
  void sgr(const std::vector<int>& values);
  void set_mode(const std::vector<int>& values, char private_marker, bool on);
  void move_to(int row, int column);

  int rows_;
  int columns_;
  Behaviour behaviour_;
  int scrolled_ = 0;
  std::vector<ScreenCell> cells_;
  std::vector<ScreenCell> saved_cells_;  // the normal screen while the alternate one shows
  int row_ = 0;
  int column_ = 0;
  bool wrap_pending_ = false;
  Style style_;
  int top_ = 0;
  int bottom_;
  bool auto_wrap_ = true;
  bool insert_mode_ = false;
  bool application_cursor_keys_ = false;
  bool alternate_screen_ = false;
  bool line_drawing_[2] = {false, false};  // G0 and G1 hold the DEC line-drawing set
  int shifted_ = 0;                        // 0 for G0, 1 after SO
  struct Saved {
    int row = 0, column = 0;
    Style style;
  } saved_;
  char32_t last_printed_ = U' ';
  int unknown_ = 0;

  // Decoder state between calls to feed.
  enum class State {
    ground,
    escape,
    escape_intermediate,
    csi,
    osc,
    osc_escape,
    string
  } state_ = State::ground;
  char intermediate_ = 0;
  std::vector<char> sequence_;
  char32_t utf8_value_ = 0;
  int utf8_left_ = 0;
};

}  // namespace varnhol::terminal_text
