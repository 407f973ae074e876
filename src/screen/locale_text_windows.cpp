// On Windows the program's text is UTF-8 (UTF-16 on a console), which holds every glyph.
#include "screen/locale_text.hpp"

namespace varnhol {

bool shown_by_locale(char32_t) { return true; }

std::string locale_text(std::string_view code_page_437_bytes) {
  return utf8_text(code_page_437_bytes);
}

}  // namespace varnhol
