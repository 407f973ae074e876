// The usage screen, shown for an empty command line and for a help request. It needs no terminal:
// the twelve lines are written plainly, after clearing the screen only for an empty command line
// on a terminal. A help request leaves the screen as it is, with the shell's prompt and scrollback
// above the lines, and goes on below them with the help: every command line and option, each
// screen's keys and where the manual page is.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace varnhol {

// The lower-case "please" is how these lines read, on purpose; it is not a slip to correct.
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

enum class UsageScreenStart { ClearScreen, KeepScreen };

// Writes the usage screen to standard output; false if the output could not be written.
bool show_usage_screen(UsageScreenStart start);

// The lines a help request prints after the usage screen's, none wider than 80 columns, each
// screen's keys made from the rules its pointer selection runs by.
std::vector<std::string> help_lines();

// Writes the usage screen's lines and then the help's, leaving the screen as it is; false if the
// output could not be written.
bool show_help();

}  // namespace varnhol
