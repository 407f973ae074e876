// The command line: the program's arguments joined with single blanks are one text. Its first
// word may be an option; everything else is the save directory with its leading blanks dropped,
// used exactly as typed otherwise, as the prefix of every slot file name.
//
// Options, recognised in any letter case as the first word only:
//   -h, --help, /?   the usage screen
//   -V, --version    the program's name and version
//   --               ends the options: the rest is the save directory, even if it starts with -
//   --list, --json, --set   the line interface's (line_interface.hpp), taken before these
// Any other first word that starts with - is refused, so that a mistyped option never becomes a
// save directory and creates slot files named after it.
#pragma once

#include <string>
#include <string_view>

namespace varnhol {

std::string command_line_text(int argc, const char* const* argv);

// The command-line text as this system hands it to the program: on POSIX the arguments main
// receives, joined as above; on Windows the whole text after the program's own name, unsplit.
// Defined by the platform's file (command_line_posix.cpp, ...).
std::string program_command_line(int argc, const char* const* argv);

enum class Request {
  UsageScreen,    // an empty command line
  Help,           // the usage screen, asked for
  Version,        //
  UnknownOption,  // refused
  SaveDirectory,  // the program itself
};

struct CommandLine {
  Request request = Request::UsageScreen;
  std::string text;  // the save directory, or the unknown option as typed
};

CommandLine read_command_line(std::string_view command_line);

// The save directory that the text after the options stands for, exactly as the screens take it;
// empty when the text names none.
std::string save_directory_of(std::string_view text);

// Answers every request but a save directory, on standard output (or standard error for a
// refusal), and gives the exit status: 0 when answered, 2 for an unknown option, 1 when the
// answer could not be written.
int answer_without_save_directory(const CommandLine& command_line);

}  // namespace varnhol
