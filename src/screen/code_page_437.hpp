// The glyphs of the screen's character set. Every byte has one; byte 0 shows as a blank.
#pragma once

#include <optional>

namespace varnhol {

// The Unicode code point of a byte's glyph.
char32_t glyph_of(unsigned char byte);

// The byte whose glyph is `code_point`, if there is one.
std::optional<unsigned char> byte_of(char32_t code_point);

}  // namespace varnhol
