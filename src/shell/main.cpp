// Varnhol: edits the difficulty level, the player's civilization and the research target of the
// saved games in one directory, in place.
#include <clocale>
#include <exception>
#include <string_view>

#include "savefile/slot_file.hpp"
#include "screen/terminal.hpp"
#include "shell/command_line.hpp"
#include "shell/line_interface.hpp"
#include "shell/main_loop.hpp"
#include "shell/printable_text.hpp"
#include "tables/last_words.hpp"

namespace {

// A path or a TERM value in a message may hold anything; none of it may steer the terminal.
int report(std::string_view message) {
  varnhol::report_error(varnhol::printable_text(message));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varnhol;
  // Once, for all that follows: what is valid text in a message, and which glyphs the terminal
  // can show, is the user's character set.
  std::setlocale(LC_ALL, "");
  // The line an interrupt says after a write it waited for is shown as every output is.
  set_printable_form(printable_text);
  if (const auto status = run_line_interface(argc, argv)) return *status;
  const CommandLine command_line = read_command_line(program_command_line(argc, argv));
  if (command_line.request != Request::SaveDirectory) {
    return answer_without_save_directory(command_line);
  }

  try {
    if (const auto refusal = terminal_refusal()) throw *refusal;
    Grid grid;
    RunState state{command_line.text};
    Terminal terminal;      // restores the terminal when it goes, before anything is printed
    prepare_file_access();  // after the terminal, which handles SIGXFSZ for it
    run_main_loop(grid, terminal, state);
    terminal.restore();                    // a terminal that could not be restored is no success
  } catch (const std::exception& error) {  // a Failure, or the system out of memory
    return report(error.what());
  }
  return 0;
}
