// Varnhol: edits the difficulty level, the player's civilization and the research target of the
// saved games in one directory, in place.
#include <cstdio>
#include <exception>

#include "screen/terminal.hpp"
#include "shell/command_line.hpp"
#include "shell/failure.hpp"
#include "shell/main_loop.hpp"

int main(int argc, char** argv) {
  using namespace varnhol;
  const CommandLine command_line = read_command_line(command_line_text(argc, argv));
  if (command_line.request != Request::SaveDirectory) {
    return answer_without_save_directory(command_line);
  }

  if (!is_terminal(0) || !is_terminal(1)) {
    std::fputs("varnhol: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  try {
    Grid grid;
    RunState state{command_line.text};
    Terminal terminal;  // restores the terminal when it goes, before anything is printed
    run_main_loop(grid, terminal, state);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "varnhol: %s\n", failure.what());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "varnhol: %s\n", error.what());
    return 1;
  }
  return 0;
}
