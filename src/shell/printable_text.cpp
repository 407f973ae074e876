/*
 * Copies text for printing, with control characters and undecodable bytes spelled as backslash
 * escapes. One pass moves by whole characters where message_character finds one, and by single
 * bytes elsewhere.
 */
#include "shell/printable_text.hpp"

#include <array>
#include <cstdio>

#include "screen/terminal.hpp"

namespace varnhol {

namespace {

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

}  // namespace

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // Tested before decoding, so these bytes are escaped whatever message_character makes of them.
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
    // The C1 controls, which some terminals obey like escape sequences. Every byte of the
    // character is escaped: in UTF-8, U+009B is C2 9B and comes out as \xc2\x9b.
    if (character >= 0x80 && character <= 0x9F) {
      for (std::size_t k = 0; k < length; ++k) {
        append_hex(out, static_cast<unsigned char>(text[at + k]));
      }
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

}  // namespace varnhol
