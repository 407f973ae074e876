// The usage screen, shown for an empty command line and for a help request. It needs no terminal:
// the twelve lines are written plainly, after clearing the screen only for an empty command line
// on a terminal. A help request leaves the screen as it is, with the shell's prompt and scrollback
// above the lines, and names the line commands after them.
#pragma once

#include <array>
#include <string>
#include <string_view>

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

// Clears a terminal's screen and writes the usage screen to standard output; false if the output
// could not be written.
bool show_usage_screen();

// What a help request prints after the usage screen: the line commands, the fields they edit
// (one for each edit of the table of edits) and an example.
std::string line_command_help();

// The usage screen, kept on the screen as it is, and then the line commands' help.
bool show_help();

}  // namespace varnhol
