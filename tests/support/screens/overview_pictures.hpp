// The demo saves' slot overview as pictures, for the tests of the screens drawn over it.
#pragma once

#include <string>
#include <vector>

namespace varnhol::testing {

// The demo saves' overview, 25 rows of glyphs (UTF-8) with trailing blanks cut, the pointer on
// `pointer_slot` (none for -1).
std::vector<std::string> demo_overview_rows(int pointer_slot);
// Rows joined with line breaks, trailing empty rows cut: a screen as picture() gives it.
std::string joined(const std::vector<std::string>& rows);
// Rows 1 to 4 of the overview without the pointer, each followed by a line break: the top of
// every screen drawn over the overview.
std::string demo_overview_lines();

}  // namespace varnhol::testing
