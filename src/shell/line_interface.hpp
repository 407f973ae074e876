// The line interface beside the screens: one command line in, lines out, no terminal needed.
//
//   varnhol --list [--json] FOLDER         the four slots' summaries, one line each
//   varnhol --set SLOT FIELD=VALUE FOLDER  one edit, as the screens make it
//
// The options are recognised as the first word, in any letter case, as the others are; `--` ends
// them, and FOLDER is the rest of the command line, taken as the screens take theirs. Nothing is
// ever created, and --list opens nothing for writing. Exit status 0 on success, 1 for a failure
// (with the screens' message), 2 for a command line it cannot use, with one line naming what was
// wrong and the nearest choices. FIELD= with no value (or FIELD alone) lists the field's values.
// The fields and their values are the table of edits'.
//
// The platform's part (the command line's words, and standard output in the platform's text) is
// defined in one file per platform (line_interface_posix.cpp, ...).
#pragma once

#include <optional>
#include <string>

#include "shell/command_words.hpp"
#include "tables/failure.hpp"

namespace varnhol {

// What a line command answers.
struct LineAnswer {
  int status = 0;
  std::string output;  // lines for standard output, each ending in "\n"
  std::string error;   // a message for standard error, without the program's name; may be empty
  // Whether a file was changed: then a failure to print the output must still say what was done.
  bool changed = false;
  // The failure that ended it with status 1, where one did.
  std::optional<Failure> failure;
};

// Whether the command line's first word is one of the line interface's options.
bool is_line_command(const CommandWords& words);

// Runs a line command; is_line_command(words) must hold. Texts are in the locale's characters,
// and JSON in UTF-8.
LineAnswer answer_line_command(CommandWords words);

// The command line as this platform hands it to the program, word by word.
CommandWords program_command_words(int argc, const char* const* argv);

// Writes `text` to standard output: as it is on POSIX; on Windows to a console as UTF-16, and
// redirected as UTF-8 with CR LF line ends. False when it could not be written whole.
bool write_standard_output(const std::string& text);

// Before a command that changes a file: a report that cannot be written, to a reader that has
// gone too, is said like any other once the edit is made. On POSIX SIGPIPE is ignored from here
// on, so that the write answers EPIPE rather than ending the program unseen; a command that only
// reads keeps SIGPIPE as the caller left it, and by default ends by it, as ls and cat do.
void keep_reporting_to_a_gone_reader();

// Runs the line command of the program's command line and gives its exit status, or nothing
// when the command line is not one.
std::optional<int> run_line_interface(int argc, const char* const* argv);

}  // namespace varnhol
