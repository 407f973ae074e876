// Text in the screen's character set (code page 437) turned into characters for the world
// outside: the terminal, a line of output, a file. The glyph of each byte is the one
// code_page_437.hpp gives it.
//
// What the locale's character set can show is the platform's part, defined in one file per
// platform (locale_text_posix.cpp, ...); the UTF-8 form is the same everywhere.
#pragma once

#include <string>
#include <string_view>

namespace varnhol {

// Each byte's glyph in UTF-8, whatever the locale.
std::string utf8_text(std::string_view code_page_437_bytes);

// Whether the current locale's character set holds `glyph` as one character, one cell wide.
// Under the C locale that is ASCII only; on Windows, where text is UTF-8 or UTF-16, every glyph.
bool shown_by_locale(char32_t glyph);

// Each byte's glyph in the current locale's characters: in UTF-8 under a UTF-8 locale (and on
// Windows), in an 8-bit locale's own character where it has the glyph, and `?` where it has none.
std::string locale_text(std::string_view code_page_437_bytes);

}  // namespace varnhol
