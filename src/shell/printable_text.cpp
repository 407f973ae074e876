#include "shell/printable_text.hpp"

#include <array>
#include <cstdio>
#include <cwchar>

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
  std::array<char, 5> escape{};
  std::snprintf(escape.data(), escape.size(), "\\%03o", byte);
  out += escape.data();
}

}  // namespace

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::mbstate_t state{};
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) {
      append_control(out, byte);
      state = {};
      ++at;
      continue;
    }
    wchar_t character = 0;
    const std::size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) ||
        length == 0) {
      // Not a character of the locale's set, or one cut off at the end: the byte alone.
      append_hex(out, byte);
      state = {};
      ++at;
      continue;
    }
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
