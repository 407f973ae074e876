/*
 * Turns argv into command words and writes answers to stdout byte for byte, for POSIX.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "shell/line_interface.hpp"

namespace varnhol {

CommandWords program_command_words(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return CommandWords::of_arguments(std::move(arguments));
}

bool write_standard_output(const std::string& text) {
  // Output is buffered, so a full disk may only show when the flush fails.
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

}  // namespace varnhol
