// Varnhol: edits the difficulty level, the player's civilization and the research target of the
// saved games in one directory, in place.
#include <exception>

#include "savefile/slot_file.hpp"
#include "screen/terminal.hpp"
#include "shell/command_line.hpp"
#include "shell/failure.hpp"
#include "shell/main_loop.hpp"
#include "shell/usage_screen.hpp"

int main(int argc, char** argv) {
  using namespace varnhol;
  const auto save_directory = save_directory_from(program_command_line(argc, argv));
  if (!save_directory) return show_usage_screen() ? 0 : 1;

  if (!is_terminal(0) || !is_terminal(1)) {
    report_error("standard input and output must be a terminal");
    return 1;
  }
  prepare_file_access();
  try {
    Grid grid;
    RunState state{*save_directory};
    Terminal terminal;  // restores the terminal when it goes, before anything is printed
    run_main_loop(grid, terminal, state);
  } catch (const Failure& failure) {
    report_error(failure.what());
    return 1;
  } catch (const std::exception& error) {
    report_error(error.what());
    return 1;
  }
  return 0;
}
