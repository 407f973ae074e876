// The locale's character set on POSIX systems: what nl_langinfo names and wcrtomb can write.
#include <langinfo.h>

#include <array>
#include <climits>
#include <cstring>
#include <cwchar>

#include "screen/code_page_437.hpp"
#include "screen/locale_text.hpp"

namespace varnhol {

// wcrtomb answers -1 for a character the locale cannot encode; the width test then turns away
// characters that take no cell or two, which would shift the rest of a row.
bool shown_by_locale(char32_t glyph) {
  std::mbstate_t state{};
  std::array<char, MB_LEN_MAX> bytes{};
  const auto wide = static_cast<wchar_t>(glyph);
  return std::wcrtomb(bytes.data(), wide, &state) != static_cast<std::size_t>(-1) &&
         ::wcwidth(wide) == 1;
}

std::string locale_text(std::string_view code_page_437_bytes) {
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return utf8_text(code_page_437_bytes);
  std::string text;
  text.reserve(code_page_437_bytes.size());
  for (const char byte : code_page_437_bytes) {
    const char32_t glyph = glyph_of(static_cast<unsigned char>(byte));
    std::mbstate_t state{};
    std::array<char, MB_LEN_MAX> bytes{};
    if (!shown_by_locale(glyph)) {
      text += '?';
      continue;
    }
    // shown_by_locale has already seen this conversion succeed, so the length is not the -1 of a
    // failure. The array's address is fixed, so the order in which the arguments are evaluated
    // does not matter.
    text.append(bytes.data(), std::wcrtomb(bytes.data(), static_cast<wchar_t>(glyph), &state));
  }
  return text;
}

}  // namespace varnhol
