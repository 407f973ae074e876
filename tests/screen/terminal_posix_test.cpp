// The POSIX terminal on a pseudo-terminal of the test's own, in a child process: its start, its
// restore on every end and the calls of its table failed as the system would fail them. What is
// checked is what the terminal got: its bytes, its modes at the end, and what was said.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "processes.hpp"
#include "screen/grid.hpp"
#include "screen/terminal.hpp"
#include "screen/terminal_calls_posix.hpp"

// The description's capabilities, looked up by name; the description's numbers are not used, and
// their macros would stand for the words "columns" and "lines" everywhere below.
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

namespace varnhol {
namespace {

using terminal_calls::FaultPlan;
using testing::ChildOutcome;
using testing::ChildRun;
using testing::Stream;

// What the screen shows, written once: the terminal has drawn it when it has come.
constexpr const char* screen_text = "the program's screen";

// How a run ends after the screen has come.
enum class Ending { Quit, Signal };

struct TerminalRun {
  std::string term = "xterm-256color";
  Ending ending = Ending::Quit;
  int signal = SIGTERM;  // for Ending::Signal
  // Failed in the child from the moment the terminal has started: the first key wait makes
  // none of these calls, so they fall in the end.
  std::vector<FaultPlan::Fault> faults_at_the_end;
  int columns = 80;
  int rows = 25;
};

// Starts the terminal, shows the screen, waits for a key (q, typed once the screen has come) or
// a signal, and restores the terminal: exit 0 when it was restored, 1 with the message said.
int show_the_screen_and_end(const TerminalRun& run) {
  try {
    Terminal terminal;
    FaultPlan plan(run.faults_at_the_end);
    Grid grid;
    grid.write(screen_text);
    terminal.wait_for_key(grid);
    terminal.restore();
  } catch (const Failure& failure) {
    report_error(failure.what());
    return 1;
  }
  return 0;
}

ChildOutcome run_on_a_terminal(const TerminalRun& run) {
  ChildRun child;
  child.in = Stream::Terminal;
  child.out = Stream::Terminal;
  child.err = Stream::Pipe;
  child.environment = {{"TERM", run.term}};
  child.unset = {"LINES", "COLUMNS", "NO_COLOR", "ESCDELAY"};
  child.columns = run.columns;
  child.rows = run.rows;
  child.answer_after = screen_text;
  if (run.ending == Ending::Quit) {
    child.answer = "q";
  } else {
    child.signal_after = run.signal;
  }
  child.function = [&run] { return show_the_screen_and_end(run); };
  const auto outcome = testing::run_child(child);
  if (!outcome) throw std::runtime_error("no pseudo-terminal could be had");
  return *outcome;
}

int status_of(const TerminalRun& run) { return run.ending == Ending::Quit ? 0 : 128 + run.signal; }

std::string unpadded(const std::string& value) {
  return std::regex_replace(value, std::regex(R"(\$<[0-9.*/]+>)"), "");
}

// A capability of `term` as it reaches the terminal (without the padding the terminfo library
// waits out), or nothing where the description has none.
std::optional<std::string> capability(const std::string& term, const char* name) {
  int error = 0;
  if (setupterm(term.c_str(), STDERR_FILENO, &error) != OK) return std::nullopt;
  const char* value = tigetstr(name);
  std::optional<std::string> bytes;
  if (value != nullptr && value != reinterpret_cast<const char*>(-1)) bytes = unpadded(value);
  del_curterm(cur_term);
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Every end gives the terminal back: each mode the program switched on is switched off again
// after its screen, the alternate screen left, the keypad out of transmit mode, the cursor shown.

struct EndingCase {
  const char* name;
  Ending ending;
  int signal;
};

void PrintTo(const EndingCase& test_case, std::ostream* out) { *out << test_case.name; }

class TerminalEnd : public ::testing::TestWithParam<EndingCase> {};

TEST_P(TerminalEnd, LeavesEveryModeThatTheStartEntered) {
  // Each sequence that enters a mode, and the one that leaves it.
  const std::pair<const char*, const char*> modes[] = {
      {"smcup", "rmcup"}, {"smkx", "rmkx"}, {"civis", "cnorm"}};
  for (const char* term : {"xterm-256color", "tmux-256color", "vt220", "linux"}) {
    SCOPED_TRACE(term);
    TerminalRun run;
    run.term = term;
    run.ending = GetParam().ending;
    run.signal = GetParam().signal;
    const ChildOutcome outcome = run_on_a_terminal(run);
    EXPECT_EQ(outcome.exit_code, status_of(run)) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.modes_kept);
    const std::size_t shown = outcome.terminal.rfind(screen_text);
    ASSERT_NE(shown, std::string::npos) << "the screen never came";
    const std::string before = outcome.terminal.substr(0, shown);
    const std::string after = outcome.terminal.substr(shown);
    int entered = 0;
    for (const auto& [enter, leave] : modes) {
      const auto entering = capability(term, enter);
      const auto leaving = capability(term, leave);
      if (!entering || !leaving || before.find(*entering) == std::string::npos) continue;
      ++entered;
      EXPECT_NE(after.find(*leaving), std::string::npos) << leave << " is not written at the end";
    }
    EXPECT_GT(entered, 0) << "the start entered no mode of the description";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, TerminalEnd,
                         ::testing::Values(EndingCase{"Quit", Ending::Quit, 0},
                                           EndingCase{"Terminated", Ending::Signal, SIGTERM},
                                           EndingCase{"HungUp", Ending::Signal, SIGHUP},
                                           EndingCase{"Quitted", Ending::Signal, SIGQUIT}),
                         [](const auto& test) { return std::string(test.param.name); });

// Without an alternate screen the last screen stays, and the end's last bytes put the cursor at
// the start of a clean row for the shell: below the screen where the window has more rows, else
// on the last row, blanked.
TEST_P(TerminalEnd, WithoutAnAlternateScreenTheShellGetsACleanRow) {
  for (const char* term : {"linux", "vt100", "vt220"}) {
    for (const int rows : {25, 26, 30}) {
      SCOPED_TRACE(std::string(term) + ", " + std::to_string(rows) + " rows");
      ASSERT_FALSE(capability(term, "smcup")) << "the description has an alternate screen";
      TerminalRun run;
      run.term = term;
      run.rows = rows;
      run.ending = GetParam().ending;
      run.signal = GetParam().signal;
      const ChildOutcome outcome = run_on_a_terminal(run);
      EXPECT_EQ(outcome.exit_code, status_of(run)) << outcome.err;
      const int clean_row = std::min(rows, 26);  // counted from 1
      int error = 0;
      ASSERT_EQ(setupterm(term, STDERR_FILENO, &error), OK);
      const std::string place = unpadded(tiparm(tigetstr("cup"), clean_row - 1, 0));
      del_curterm(cur_term);
      const std::string clean = place + capability(term, "el").value();
      EXPECT_TRUE(outcome.terminal.ends_with(clean))
          << ::testing::PrintToString(outcome.terminal.substr(outcome.terminal.size() - 40));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// A restore whose call fails once tries it again; one that fails twice says what it could not put
// back, with the system's words, and the end is no success. The same for q and for a signal,
// whose handler restores the terminal before the program dies of it.

struct RestoreFaultCase {
  const char* name;
  std::vector<FaultPlan::Fault> faults;
  std::string said;  // empty: the terminal was restored and nothing is said
};

std::vector<RestoreFaultCase> restore_fault_cases() {
  const std::string modes_not_set_back =
      "varnhol: the terminal could not be restored: its modes could not be set back "
      "(Input/output error)\n";
  // The modes read back as unknown make the restore set them.
  const FaultPlan::Fault modes_unread{"tcgetattr", 1, EIO};
  return {
      {"NoFault", {}, ""},
      {"ModesSetFailOnce", {modes_unread, {"tcsetattr", 1, EIO}}, ""},
      {"ModesSetInterruptedOnce", {modes_unread, {"tcsetattr", 1, EINTR}}, ""},
      {"ModesSetFailTwice",
       {modes_unread, {"tcsetattr", 1, EIO}, {"tcsetattr", 2, EIO}},
       modes_not_set_back},
  };
}

void PrintTo(const RestoreFaultCase& test_case, std::ostream* out) { *out << test_case.name; }

class TerminalRestoreFault
    : public ::testing::TestWithParam<std::tuple<EndingCase, RestoreFaultCase>> {};

TEST_P(TerminalRestoreFault, OneFailedCallIsTriedAgainAndTwoAreSaid) {
  const auto& [ending, fault] = GetParam();
  TerminalRun run;
  run.ending = ending.ending;
  run.signal = ending.signal;
  run.faults_at_the_end = fault.faults;
  if (ending.ending == Ending::Signal) {
    // The handler writes its bytes and sets the modes without reading them first.
    std::erase_if(run.faults_at_the_end,
                  [](const FaultPlan::Fault& one) { return one.call == "tcgetattr"; });
  }
  const ChildOutcome outcome = run_on_a_terminal(run);
  EXPECT_EQ(outcome.err, fault.said);
  const int status = fault.said.empty() || ending.ending == Ending::Signal ? status_of(run) : 1;
  EXPECT_EQ(outcome.exit_code, status);
  // Where the restore says nothing, it put every mode back.
  if (fault.said.empty()) {
    EXPECT_TRUE(outcome.modes_kept);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnd, TerminalRestoreFault,
    ::testing::Combine(::testing::Values(EndingCase{"Quit", Ending::Quit, 0},
                                         EndingCase{"Terminated", Ending::Signal, SIGTERM}),
                       ::testing::ValuesIn(restore_fault_cases())),
    [](const auto& test) {
      return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
    });

// ---------------------------------------------------------------------------------------------
// The start: what cannot be restored, the program does not start without.

// Every signal's action as the process has it.
struct Actions {
  std::vector<std::pair<void*, int>> handler_and_flags;

  static Actions now() {
    Actions actions;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      struct sigaction action {};
      ::sigaction(signal_number, nullptr, &action);
      // The C library adds flags of its own to any action it installs.
      constexpr int chosen_flags =
          SA_SIGINFO | SA_RESTART | SA_NODEFER | SA_RESETHAND | SA_ONSTACK | SA_NOCLDSTOP;
      actions.handler_and_flags.emplace_back(reinterpret_cast<void*>(action.sa_handler),
                                             action.sa_flags & chosen_flags);
    }
    return actions;
  }
  bool operator==(const Actions&) const = default;
};

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// Starts the terminal under `faults` and ends it at once. Says "started", or the refusal and
// whether every signal's action is as it was before.
ChildOutcome start_on_a_terminal(std::vector<FaultPlan::Fault> faults,
                                 const std::vector<int>& ignored = {}) {
  ChildRun child;
  child.in = Stream::Terminal;
  child.out = Stream::Terminal;
  child.environment = {{"TERM", "xterm-256color"}};
  child.unset = {"LINES", "COLUMNS"};
  child.function = [&] {
    for (const int signal_number : ignored) ::signal(signal_number, SIG_IGN);
    const Actions before = Actions::now();
    FaultPlan plan(faults);
    try {
      if (const auto refusal = terminal_refusal()) throw *refusal;
      Terminal terminal;
      say("started");
      for (const int signal_number : ignored) {
        struct sigaction action {};
        ::sigaction(signal_number, nullptr, &action);
        if (action.sa_handler != SIG_IGN)
          say("signal " + std::to_string(signal_number) + " caught");
      }
      say("calls " + std::to_string(plan.count("sigaction")));
    } catch (const Failure& failure) {
      say(failure.what());
      if (Actions::now() != before) say("the signals' actions changed");
    }
    return 0;
  };
  return testing::run_child(child).value();
}

// Every sigaction of the start, failed in turn: each refuses the start before the terminal is
// touched, with the signal and the system's words, and leaves every signal as it was; a real-time
// signal that the system keeps to itself (EINVAL) is left alone instead.
TEST(TerminalStart, ASignalWithoutItsHandlerRefusesTheStart) {
  const ChildOutcome counted = start_on_a_terminal({});
  std::smatch found;
  ASSERT_TRUE(std::regex_search(counted.err, found, std::regex("calls (\\d+)"))) << counted.err;
  const int calls = std::stoi(found[1]);

  for (const int error : {EPERM, EINVAL}) {
    std::set<int> refused;
    for (int nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE("sigaction " + std::to_string(nth) + " " + std::strerror(error));
      const ChildOutcome outcome = start_on_a_terminal({{"sigaction", nth, error}});
      std::smatch refusal;
      const std::regex said(
          "^the terminal cannot be used: no handler can be installed for "
          "signal (\\d+), [^\\n]* \\(" +
          std::string(std::strerror(error)) + "\\)\\n$");
      if (outcome.err.starts_with("started\n")) continue;  // a call the start can do without
      ASSERT_TRUE(std::regex_search(outcome.err, refusal, said)) << outcome.err;
      refused.insert(std::stoi(refusal[1]));
      EXPECT_EQ(outcome.terminal, "") << "the terminal was written before the refusal";
      EXPECT_TRUE(outcome.modes_kept);
    }
    for (const int needed :
         {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGTSTP, SIGCONT}) {
      EXPECT_TRUE(refused.contains(needed)) << "no refusal for signal " << needed;
    }
    for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) {
      EXPECT_EQ(refused.contains(real_time), error != EINVAL) << "real-time signal " << real_time;
    }
  }
}

// Once started, every signal whose default action would end the program, leaving the terminal
// raw, has a handler: all but those the system stops, continues or ignores by default, and those
// no handler can catch.
TEST(TerminalStart, EverySignalThatWouldEndTheProgramHasAHandler) {
  ChildRun child;
  child.in = Stream::Terminal;
  child.out = Stream::Terminal;
  child.environment = {{"TERM", "xterm-256color"}};
  child.function = [] {
    Terminal terminal;
    const std::set<int> not_ending{SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU,
                                   SIGCONT, SIGCHLD, SIGURG,  SIGWINCH};
    for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
      struct sigaction action {};
      if (not_ending.contains(signal_number) || ::sigaction(signal_number, nullptr, &action) != 0) {
        continue;
      }
      if (action.sa_handler == SIG_DFL)
        say("no handler for signal " + std::to_string(signal_number));
    }
    return 0;
  };
  const ChildOutcome outcome = testing::run_child(child).value();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.err, "");
}

TEST(TerminalStart, ASignalIgnoredAtTheStartStaysIgnored) {
  const ChildOutcome outcome =
      start_on_a_terminal({}, {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGCONT});
  EXPECT_TRUE(outcome.err.starts_with("started\ncalls ")) << outcome.err;
}

// Whether standard input and output are a terminal is asked again after an interruption; an error
// that keeps the system from telling is named.
TEST(TerminalStart, ATerminalIsToldAfterInterruptionsAndAnErrorIsNamed) {
  struct IsattyCase {
    std::vector<FaultPlan::Fault> faults;
    std::string said;
  };
  const IsattyCase cases[] = {
      {{{"isatty", 1, EINTR}}, "started\n"},
      {{{"isatty", 1, EINTR}, {"isatty", 2, EINTR}, {"isatty", 3, EINTR}}, "started\n"},
      {{{"isatty", 1, EBADF}},
       "standard input and output must be a terminal: standard input cannot be examined (Bad "
       "file descriptor)\n"},
      {{{"isatty", 2, EIO}},
       "standard input and output must be a terminal: standard output cannot be examined "
       "(Input/output error)\n"},
      {{{"isatty", 1, ENOTTY}}, "standard input and output must be a terminal\n"},
  };
  for (const IsattyCase& test_case : cases) {
    SCOPED_TRACE(test_case.said);
    const ChildOutcome outcome = start_on_a_terminal(test_case.faults);
    EXPECT_TRUE(outcome.err.starts_with(test_case.said)) << outcome.err;
  }
}

}  // namespace
}  // namespace varnhol
