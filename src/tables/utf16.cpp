/*
 * Converts between UTF-8 bytes and UTF-16 units held in wchar_t, putting U+FFFD where the input
 * does not decode instead of failing. One direction peels characters off the front with
 * utf8_character and splits those from 0x10000 up into surrogate pairs; the other joins pairs and
 * encodes each result with append_utf8. No state is kept between calls.
 */
#include "tables/utf16.hpp"

#include <cstdint>

namespace varnhol {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

// Does not check c: a caller must keep out surrogates and values above 0x10FFFF, as utf8_of does.
// For example, U+00E9 becomes C3 A9.
void append_utf8(std::string& bytes, char32_t c) {
  if (c < 0x80) {
    bytes += static_cast<char>(c);
  } else if (c < 0x800) {
    bytes += static_cast<char>(0xC0 | (c >> 6));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes += static_cast<char>(0xE0 | (c >> 12));
    bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (c >> 18));
    bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Leaves `character` untouched whenever it returns 0.
std::size_t utf8_character(std::string_view text, char32_t& character) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t value = 0;
  // C0 and C1 could only start overlong forms, and F5 upwards only values past 0x10FFFF, so no
  // branch takes them.
  if (lead < 0x80) {
    length = 1, value = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  // Overlong forms, surrogates and code points past Unicode are no characters.
  constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  // E0 80 AF, for instance, decodes to 0x2F, below the 0x800 that three bytes require.
  if (value < least[length] || is_surrogate(value) || value > 0x10FFFF) return 0;
  character = value;
  return length;
}

std::wstring utf16_of(std::string_view text) {
  std::wstring wide;
  // Enough for any input, since no character needs more units than it has bytes.
  wide.reserve(text.size());
  while (!text.empty()) {
    char32_t c = 0;
    std::size_t length = utf8_character(text, c);
    if (length == 0) {
      // One replacement for the lead byte and the continuation bytes that follow it.
      c = replacement;
      length = 1;
      // Two stray bytes 80 80 give two replacements, but a cut-off E2 82 gives one.
      const bool lead = static_cast<unsigned char>(text[0]) >= 0xC0;
      while (lead && length < text.size() && length < 4 &&
             (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u) {
        ++length;
      }
    }
    text.remove_prefix(length);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(c);
    }
  }
  return wide;
}

std::string utf8_of(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // wchar_t holds UTF-16 on Windows and UTF-32 elsewhere; only the low 16 bits are a unit.
    auto c = static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
    // A high half without a low one stays a surrogate, is replaced below, and the next unit is
    // read by itself.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(text[i + 1]));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    append_utf8(bytes, is_surrogate(c) ? replacement : c);
  }
  return bytes;
}

}  // namespace varnhol
