// The real terminal: shows the grid and reads keys. What every platform offers is declared here;
// each platform defines it in a file of its own (terminal_posix.cpp from the terminal's terminfo
// description, ...), the only place that talks to the terminal.
//
// On POSIX:
// While a Terminal exists the terminal is in the program's mode (alternate screen, no echo, keys
// one at a time, no flow control, cursor hidden). Every end restores it: the destructor for q and
// for failures, and for every signal whose default is to end the program (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
// SIGXCPU, SIGSTKFLT, the real-time signals and the crash signals SIGABRT, SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, each where the system has it, and SIGXFSZ sent by another process) a
// handler that restores the terminal and then dies of the same signal by its default action; a
// restore that fails once is tried again, and one that cannot be done is said on standard error
// (the line written with write(2)). A signal ignored
// when the program starts stays ignored. Ctrl+Z suspends and fg draws the screen again; a stop
// from outside (SIGSTOP) and SIGCONT put the program's modes back and draw the screen again too.
//
// While the window is smaller than 80 x 25 a notice stands in place of the screen; every key but
// q is ignored until the window is large enough again.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "screen/console.hpp"
#include "tables/failure.hpp"

namespace varnhol {

// Why the program cannot start on this terminal, or nothing when it can: standard input and
// output must both be the same terminal, TERM must be set and name a known type that can place
// the cursor; a description that is there but cannot be read is named with the error of reading
// it. Touches nothing; on POSIX it reads the terminal's description only.
std::optional<Failure> terminal_refusal();

// Clears the screen before the usage screen is written to standard output, when that is a
// terminal whose type is known; does nothing otherwise. False when the output could not be
// written.
bool clear_terminal_screen();

// Writes "varnhol: " and `message` (UTF-8, one line or more) with a newline to standard error, in
// characters the terminal shows as they are meant (on a Windows console, through its UTF-16
// interface). Any control bytes must already be made printable.
void report_error(std::string_view message);

// The length of the character that `text` starts with, in the character set of messages, and the
// character itself; 0 when the first bytes are no character of that set, or one cut off at the
// end. On POSIX that set is the current locale's; on Windows every message is UTF-8.
std::size_t message_character(std::string_view text, char32_t& character);

// The notice that stands in place of the screen in a window of `columns` x `rows`, one line a row.
inline std::array<std::string, 3> size_notice(int columns, int rows) {
  return {"Varnhol needs a terminal of 80 x 25.",
          "This one is " + std::to_string(columns) + " x " + std::to_string(rows) + ".",
          "Make it larger to go on; q quits."};
}

// For the line commands, which have no Terminal: while it lives, the ends of the program from
// outside (Ctrl+C, Ctrl+Break, a closed console window, a signal) end it as they end the screens,
// with the same status and, after a write that one waited for, the line saying whether the edit
// was made. On POSIX the signals' default actions end it (the write says the line itself before it
// lets a held signal act); on Windows the console's control handler of the screens does.
class OutsideEnds {
 public:
  OutsideEnds();
  ~OutsideEnds();
  OutsideEnds(const OutsideEnds&) = delete;
  OutsideEnds& operator=(const OutsideEnds&) = delete;

 private:
  bool said_before_ = false;  // whether an end said the line before, given back at the end
};

class Terminal : public Console {
 public:
  // Takes over standard input and output, which terminal_refusal() has found usable, and shows
  // the glyphs in the character set of the locale the program has set (main sets the user's
  // once, before anything else). Throws
  // Failure(TerminalUnusable) naming the cause when the terminal cannot be started, its modes
  // cannot be read or the program's modes cannot be set; the terminal is then as it was.
  Terminal();
  // Restores the terminal if restore() has not; says on standard error what it could not put back.
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Draws what changed since the last call (all of it after a resize), then waits for a key.
  // A terminal that has gone away or cannot be written throws Failure(TerminalUnusable) rather
  // than spinning. On POSIX a draw whose write failed is drawn again whole, a few times at most,
  // and an interrupted read, or a terminal another program made non-blocking, loses no key.
  KeyText wait_for_key(const Grid& screen) override;

  // Gives the terminal back as the program found it: its modes, the screen, the cursor. Throws
  // Failure(TerminalNotRestored) naming what could not be put back; after that, and after
  // success, nothing is left for the destructor to do.
  void restore();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace varnhol
