// The real terminal: shows the grid and reads keys. This file and its source are the only place
// that talks to curses or terminfo.
//
// While a Terminal exists the terminal is in the program's mode (alternate screen, no echo, keys
// one at a time, no flow control, cursor hidden). Every end restores it: the destructor for q and
// for failures, and a signal handler for SIGINT, SIGTERM, SIGHUP and SIGQUIT, which restores the
// terminal and then dies of the same signal. Ctrl+Z suspends and fg draws the screen again.
#pragma once

#include <memory>
#include <string>

#include "screen/keyboard.hpp"

namespace varnhol {

bool is_terminal(int fd);

// Writes "varnhol: " and `message` (UTF-8) as one line to standard error, in characters the
// terminal shows as they are meant (on a Windows console, through its UTF-16 interface).
void report_error(const std::string& message);

// The terminal's own sequence to clear the screen (terminfo "clear"), or empty when the terminal
// type is unknown.
std::string terminal_clear_sequence();

class Terminal : public Keyboard {
 public:
  // Takes over standard input and output, which must be terminals. Throws
  // Failure(TerminalUnusable) for an unknown terminal type.
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Draws what changed since the last call (all of it after a resize), then waits for a key.
  // A terminal that has gone away throws Failure(TerminalUnusable) rather than spinning.
  KeyText wait_for_key(const Grid& screen) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace varnhol
