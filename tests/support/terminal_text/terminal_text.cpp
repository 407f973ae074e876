/*
 * Converts between code points and UTF-8, and folds SGR parameters into a Style that carries over
 * from one sequence to the next. The functions keep no state of their own. ScreenModel decodes
 * UTF-8 itself, byte by byte, but passes its SGR parameters to apply_sgr and adds the result to
 * its count of unknown sequences.
 */
#include "terminal_text.hpp"

namespace varnhol::terminal_text {

void append_utf8(std::string& out, char32_t code_point) {
  const auto byte = [&out](char32_t value) { out += static_cast<char>(value); };
  if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    byte(0xC0 | (code_point >> 6));
    byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    // U+2500 comes out as E2 94 80: the top 4 bits go in the lead byte, then 6 bits in each of the
    // two that follow.
    byte(0xE0 | (code_point >> 12));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  } else {
    byte(0xF0 | (code_point >> 18));
    byte(0x80 | ((code_point >> 12) & 0x3F));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  }
}

std::string utf8(char32_t code_point) {
  std::string text;
  append_utf8(text, code_point);
  return text;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length; 0 marks a continuation byte or one that can start
    // no sequence.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    char32_t value = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // A sequence cut off by the end of the text is invalid too, and the loop then reads nothing
    // past it.
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      value = (value << 6) | (next & 0x3F);
    }
    // After a bad sequence just the lead byte is used up, so E2 41 gives 0xE2 and then 'A'.
    if (length == 1 || !valid) {
      out += static_cast<char32_t>(lead);
      ++i;
    } else {
      out += value;
      i += length;
    }
  }
  return out;
}

// Parameters apply from left to right, so 0;1;31 resets, then sets bold and colour 1. An empty
// list changes nothing; a lone -1, as from ESC [ m, resets.
int apply_sgr(Style& style, const std::vector<int>& parameters) {
  int unknown = 0;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const int value = parameters[i] < 0 ? 0 : parameters[i];
    const auto clear = [&style](std::uint8_t bits) {
      style.attributes &= static_cast<std::uint8_t>(~bits);
    };
    switch (value) {
      case 0: style = {}; break;
      case 1: style.attributes |= bold; break;
      case 2: style.attributes |= dim; break;
      case 3: style.attributes |= italic; break;
      case 4: style.attributes |= underline; break;
      case 5: style.attributes |= blink; break;
      // Recorded as a bit; the two colours are not swapped here.
      case 7: style.attributes |= reverse; break;
      case 8: style.attributes |= invisible; break;
      // Bold and dim share one off code.
      case 22: clear(bold | dim); break;
      case 23: clear(italic); break;
      case 24: clear(underline); break;
      case 25: clear(blink); break;
      case 27: clear(reverse); break;
      case 28: clear(invisible); break;
      case 39: style.foreground = default_colour; break;
      case 49: style.background = default_colour; break;
      case 38:
      case 48: {
        int& colour = value == 38 ? style.foreground : style.background;
        if (i + 2 < parameters.size() && parameters[i + 1] == 5) {
          colour = parameters[i + 2];
          // Skips the arguments just used; otherwise the 5 and 1 of 38;5;1 would also turn on
          // blink and bold.
          i += 2;
        } else if (i + 4 < parameters.size() && parameters[i + 1] == 2) {
          // 38;2;255;0;16 gives 0x1FF0010, above the palette's numbers.
          colour = direct_colour + (parameters[i + 2] << 16) + (parameters[i + 3] << 8) +
                   parameters[i + 4];
          i += 4;
          ++unknown;
        }
        break;
      }
      default:
        if (value >= 30 && value <= 37) {
          style.foreground = value - 30;
        } else if (value >= 40 && value <= 47) {
          style.background = value - 40;
        } else if (value >= 90 && value <= 97) {
          // The bright colours follow the eight dark ones: 97 gives 15, and 104 below gives
          // background 12.
          style.foreground = value - 90 + 8;
        } else if (value >= 100 && value <= 107) {
          style.background = value - 100 + 8;
        } else if (value >= 10 && value <= 19) {
          // the font: a PC console's line-drawing characters, no colour or attribute
        } else {
          ++unknown;
        }
    }
  }
  return unknown;
}

}  // namespace varnhol::terminal_text
