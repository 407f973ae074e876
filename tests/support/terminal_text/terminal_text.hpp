// What the tests and the benchmark both read in a terminal's bytes and write for its glyphs:
// UTF-8 code points, and the colours and attributes that SGR sequences (ESC [ ... m) set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnhol::terminal_text {

// Appends the UTF-8 bytes of one code point.
void append_utf8(std::string& out, char32_t code_point);
std::string utf8(char32_t code_point);
// The code points of UTF-8 text; a byte that starts no valid sequence stands for itself.
std::u32string code_points(std::string_view text);

inline constexpr int default_colour = -1;  // the terminal's own colour: no SGR colour was given
// Kept apart from every palette colour: a direct (24-bit) colour as 0x1000000 + its RGB value.
inline constexpr int direct_colour = 0x1000000;

enum Attribute : std::uint8_t {
  bold = 1,
  dim = 2,
  italic = 4,
  underline = 8,
  blink = 16,
  reverse = 32,
  invisible = 64,
};

struct Style {
  int foreground = default_colour;  // 0-7 dark, 8-15 bright, up to 255, or a direct colour
  int background = default_colour;
  std::uint8_t attributes = 0;
  friend bool operator==(const Style&, const Style&) = default;
};

// Applies the parameters of one SGR sequence (an empty or negative one counts as 0) and returns
// how many it did not know; a direct colour is set and also counted as unknown.
int apply_sgr(Style& style, const std::vector<int>& parameters);

}  // namespace varnhol::terminal_text
