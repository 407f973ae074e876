// The command line: the program's arguments joined with single blanks are one text. Its first
// word may be an option; everything else is the folder as typed, which read_save_directory turns
// into the save directory, the prefix of every slot file name.
//
// Options, recognised in any letter case as the first word only:
//   -h, --help, /?   the usage screen
//   -V, --version    the program's name and version
//   --               ends the options: the rest is the save directory, even if it starts with -
//   --list, --json, --set   the line interface's (line_interface.hpp), taken before these
// Any other first word that starts with - is refused, so that a mistyped option never becomes a
// save directory and creates slot files named after it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace varnhol {

std::string command_line_text(int argc, const char* const* argv);

// The command-line text as this system hands it to the program: on POSIX the arguments main
// receives, joined as above; on Windows the whole text after the program's own name, unsplit.
// Defined by the platform's file (command_line_posix.cpp, ...).
std::string program_command_line(int argc, const char* const* argv);

enum class Request {
  UsageScreen,           // an empty command line
  Help,                  // the usage screen, asked for
  Version,               //
  UnknownOption,         // refused
  SaveDirectory,         // the program itself
  InvalidSaveDirectory,  // refused: a text that no folder of this system can have as its name
  NoSuchFolder,          // refused: a text that names no folder and finds no slot file
};

struct CommandLine {
  Request request = Request::UsageScreen;
  // The save directory; the unknown option as typed; or the refused folder as read.
  std::string text;
};

// How a system spells a folder, and how it learns whether one exists.
enum class PathStyle {
  Posix,    // "/" separates; every other byte belongs to a name
  Windows,  // "\" or "/" separates; "C:" is a drive; no name holds a quote or a colon
};
struct FolderRules {
  PathStyle style = PathStyle::Posix;
  // Whether the text names a folder that exists now (a link to one included).
  std::function<bool(const std::string&)> names_existing_folder;
  // Whether a slot file is found with the text as the start of its name.
  std::function<bool(const std::string&)> finds_slot_file;
};

// This system's rules: its own path style, and the file layer's folder test. Defined by the
// platform's file.
FolderRules this_systems_folder_rules();

// The one place where a folder as typed becomes the save directory. `typed` is the command-line
// text after the options; the result is a SaveDirectory, the usage screen when nothing is left of
// it, an InvalidSaveDirectory or a NoSuchFolder. In this order:
//   1. The leading blanks are dropped.
//   2. Windows only: the trailing blanks and tabs (a batch file or a shortcut may end its line
//      with either) are dropped, then one pair of double quotes around the whole text (as
//      Explorer's "Copy as path" and drag and drop give it), then the trailing blanks and tabs
//      again. Nothing else is trimmed: a lone tab is a save directory, and on POSIX a blank or a
//      tab at the end stays part of the name.
//   3. Nothing left: the usage screen.
//   4. Windows only: a colon other than the drive letter's (it would name an alternate data
//      stream of the folder) or a double quote left inside is refused, before the file system is
//      asked anything.
//   5. A text that does not end with a separator but names an existing folder gets the separator
//      ("/"; "\" on Windows): "~/dosbox/civ" is the folder civ, not the prefix "civ" in
//      ~/dosbox. A bare drive ("C:", the current folder of that drive) keeps its meaning.
//   6. Any other text is the raw prefix of the slot file names, as typed, where it finds at least
//      one slot file; an existing folder is the save directory whether it holds saves or not.
//      A text that is neither (a typo, "help", "civ " with a blank) is a NoSuchFolder, so that
//      no slot file is ever created beside a mistyped folder.
CommandLine read_save_directory(std::string_view typed,
                                const FolderRules& rules = this_systems_folder_rules());

// The options, then read_save_directory on the rest. On Windows an option inside one pair of
// quotes around the whole text ("-x", "--help") is still that option.
CommandLine read_command_line(std::string_view command_line,
                              const FolderRules& rules = this_systems_folder_rules());

// Answers every request but a save directory, on standard output (or standard error for a
// refusal), and gives the exit status: 0 when answered, 2 for an unknown option, 1 for a refused
// save directory or when the answer could not be written.
int answer_without_save_directory(const CommandLine& command_line);

}  // namespace varnhol
