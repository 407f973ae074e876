// The command line: the program's arguments joined with single blanks are one text, the save
// directory with its leading blanks dropped. The save directory is used exactly as typed
// otherwise, as the prefix of every slot file name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varnhol {

std::string command_line_text(int argc, const char* const* argv);

// The command-line text as this system hands it to the program: on POSIX the arguments that
// main receives, joined as above; on Windows the whole text after the program's own name, unsplit.
std::string program_command_line(int argc, const char* const* argv);

// The save directory, or nothing when the text asks for the usage screen: empty, only blanks,
// or a help request (-h, --help, /? in any case).
std::optional<std::string> save_directory_from(std::string_view command_line);

}  // namespace varnhol
