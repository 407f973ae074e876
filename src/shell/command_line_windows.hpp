// What the Windows command line decides without calling the system, for its tests.
#pragma once

#include <string_view>

namespace varnhol {

// The text after the program's name on a Windows command line: a quoted name ends at its closing
// quote, an unquoted one at the first blank or tab; the blanks and tabs that separate it from the
// rest belong to neither, and the rest is kept whole, quotes and all.
std::wstring_view text_after_program_name(std::wstring_view line);

}  // namespace varnhol
