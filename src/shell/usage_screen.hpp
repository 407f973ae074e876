// The usage screen, shown for an empty command line. It needs no terminal: on a terminal the
// screen is cleared first, otherwise the twelve lines are written plainly.
#pragma once

#include <array>
#include <string_view>

namespace varnhol {

inline constexpr std::array<std::string_view, 12> usage_lines{
    "You have not told Varnhol where your",
    "civilization saved games are. please",
    "do so by entering the FULL path",
    "including the drive letter and ending",
    "backslash",
    "",
    "Example Usage:",
    "C:\\>varnhol c:\\mps\\civ\\",
    "",
    "On Linux or macOS, end the path with a slash:",
    "$ varnhol ~/dosbox/civ/",
    "",
};

// Writes the usage screen to standard output; false if the output could not be written.
bool show_usage_screen();

}  // namespace varnhol
