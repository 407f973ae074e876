#include "shell/printable_text.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "screen/terminal.hpp"
#include "tables/utf16.hpp"

namespace varnhol {

namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// The characters that no output shows as they are.
constexpr std::array escaped_ranges{
    Range{0x00, 0x1F},      // C0 controls
    Range{0x7F, 0x9F},      // DEL and the C1 controls
    Range{0x061C, 0x061C},  // Arabic letter mark
    Range{0x200E, 0x200F},  // left-to-right and right-to-left marks
    Range{0x2028, 0x2029},  // line and paragraph separators
    Range{0x202A, 0x202E},  // embeddings, pop and overrides
    Range{0x2066, 0x2069},  // isolates
};

void append_hex(std::string& out, unsigned char byte) {
  std::array<char, 5> escape{};
  std::snprintf(escape.data(), escape.size(), "\\x%02x", byte);
  out += escape.data();
}

void append_control(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  // Always three octal digits, so ESC (0x1B) becomes \033; with the closing null that fills the
  // array.
  std::array<char, 5> escape{};
  std::snprintf(escape.data(), escape.size(), "\\%03o", byte);
  out += escape.data();
}

// The character `text` starts with and its length in bytes; 0 when its first byte is no
// character of the set.
std::size_t character_at(std::string_view text, TextCharacters characters, char32_t& character) {
  return characters == TextCharacters::Utf8 ? utf8_character(text, character)
                                            : message_character(text, character);
}

}  // namespace

bool shown_as_it_is(char32_t character) {
  return std::none_of(escaped_ranges.begin(), escaped_ranges.end(),
                      [character](const Range& range) {
                        return character >= range.first && character <= range.last;
                      });
}

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) {
      append_control(out, byte);
      ++at;
      continue;
    }
    char32_t character = 0;
    const std::size_t length = message_character(text.substr(at), character);
    if (length == 0) {
      // Not a character of the message's set, or one cut off at the end: the byte alone.
      append_hex(out, byte);
      ++at;
      continue;
    }
    if (shown_as_it_is(character)) {
      out.append(text.substr(at, length));
    } else {
      for (std::size_t k = 0; k < length; ++k) {
        append_hex(out, static_cast<unsigned char>(text[at + k]));
      }
    }
    at += length;
  }
  return out;
}

std::string json_string(std::string_view text, TextCharacters characters) {
  std::string out = "\"";
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t character = static_cast<unsigned char>(text[at]);
    // ASCII is itself in every character set, NUL included (which a multibyte decoder would
    // answer with a length of 0).
    std::size_t length =
        character < 0x80 ? 1 : character_at(text.substr(at), characters, character);
    if (length == 0) {
      character = 0xFFFD;  // the replacement character
      length = 1;
    }
    at += length;
    if (character == '"' || character == '\\') {
      out += '\\';
      out += static_cast<char>(character);
    } else if (!shown_as_it_is(character)) {
      // Every character that is not shown lies in the Basic Multilingual Plane: one \u escape.
      std::array<char, 7> escape{};
      std::snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(character));
      out += escape.data();
    } else {
      append_utf8(out, character);
    }
  }
  return out + "\"";
}

}  // namespace varnhol
