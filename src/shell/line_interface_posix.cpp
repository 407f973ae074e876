#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "screen/terminal_calls_posix.hpp"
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

// Through the terminal's table of calls, which holds the signals' too, so that a test may fail it.
using terminal_calls::calls;

void keep_reporting_to_a_gone_reader() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Only an invalid signal is refused; the signal's default then stays, and a gone reader ends
  // the program by it, with a status that is no success.
  calls.sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace varnhol
