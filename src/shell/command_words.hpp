// The command line taken word by word, for the options that take words of their own (the line
// interface's --set SLOT FIELD=VALUE), with the rest after the words taken kept as the screens
// take a command line: the save directory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnhol {

class CommandWords {
 public:
  // The arguments after the program's name, as POSIX hands them over: each is one word, and the
  // rest is the arguments not yet taken joined with single blanks.
  static CommandWords of_arguments(std::vector<std::string> arguments);
  // The command-line text after the program's name, as Windows hands it over: words are split as
  // the C runtime splits them (blanks and tabs between words; "..." quotes; backslashes escape a
  // quote only), and the rest is the text itself from the first word not yet taken, unsplit.
  static CommandWords of_text(std::string_view text);

  // The next word, without taking it; nothing after the last.
  std::optional<std::string> peek() const;
  // Takes the next word.
  std::optional<std::string> next();
  // What follows the words taken.
  std::string rest() const;

 private:
  std::vector<std::string> words_;
  // For a text: where each word starts in it. Empty for arguments.
  std::vector<std::size_t> starts_;
  std::string text_;
  std::size_t taken_ = 0;
};

}  // namespace varnhol
