// One call on the terminal fails as the system would fail it, through the real program in a tmux
// pane: a library preloaded into the program (tests/support/terminal_faults.cpp) fails the Nth
// call of a kind on the terminal (write, read, ioctl, tcgetattr, tcsetattr, isatty, poll) or the
// Nth sigaction with an error the system gives for it, and records the call it failed. The
// positions come from a counting run of each journey, so that every call the journey makes is
// failed in turn. After each end the terminal must be as the shell had it, and the exit status must
// say what the pane says: the journey's own end and no message, or status 1 and the message.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.hpp"

namespace varnhol::e2e {
namespace {

// The two ends a journey takes: q after a move, and Ctrl+C on the first screen.
enum class Ending { Quit, Interrupt };

struct Journey {
  const char* name;
  Ending ending;
};
constexpr Journey quit_journey{"Quit", Ending::Quit};
constexpr Journey interrupt_journey{"CtrlC", Ending::Interrupt};

int status_of_success(const Journey& journey) {
  return journey.ending == Ending::Quit ? 0 : 128 + SIGINT;
}

using Counts = std::map<std::string, int>;

Counts read_counts(const std::string& path) {
  Counts counts;
  std::istringstream lines(read_text_file(path).value_or(""));
  std::string call;
  int count = 0;
  while (lines >> call >> count) counts[call] = count;
  return counts;
}

// What one run of a journey gave.
struct Outcome {
  std::optional<int> status;
  bool went_all_the_way = false;  // every screen of the journey was seen, in the program's modes
  std::string screen;             // the pane once the program had ended
  Counts counts;                  // the calls made on the terminal, all of them
  Counts counts_before_the_end;   // those made before the key that ends the journey
  std::string failed;             // the call the library failed, as it recorded it
};

// Polls until the pane shows what `shown` looks for, or the program has ended without it.
bool reached(TmuxSession& session, const std::function<bool(const PaneCapture&)>& shown) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < default_deadline) {
    const bool ended = session.has_exited();
    if (shown(session.capture())) return true;
    if (ended) return false;
    std::this_thread::sleep_for(15ms);
  }
  return false;
}

bool in_program_modes(TmuxSession& session) {
  const std::string modes = session.modes_now();
  return mode_on(modes, "-echo") && mode_on(modes, "-icanon") && mode_on(modes, "-ixon");
}

// Runs the journey with `fault` (none when empty) and checks the terminal after its end, in the
// session, which ends with this call.
Outcome run_journey(const Journey& journey, const std::string& fault,
                    const std::function<void(TmuxSession&, const Outcome&)>& check_end) {
  SaveDirectory saves;
  testing::TemporaryDirectory record;
  // The library goes into the program only, not into the wrapper's shell and stty. A sanitizer
  // build checks that its runtime comes first; the library goes before it here.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> command{
      "env", std::string("LD_PRELOAD=") + VARNHOL_TERMINAL_FAULTS,
      "VARNHOL_TERMINAL_RECORD=" + record.path(),
      "ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") +
          ":verify_asan_link_order=0"};
  if (!fault.empty()) command.push_back("VARNHOL_TERMINAL_FAULT=" + fault);
  command.insert(command.end(), {varnhol_binary(), saves.path()});
  TmuxSession session(command, wide_pane());

  Outcome outcome;
  const auto counts_file = record.path() + "/counts";
  bool going = reached(session, [](const PaneCapture& pane) {
    return pane.contains(overview_hint) && pointer_on(pane, 0);
  });
  going = going && in_program_modes(session);
  if (going && journey.ending == Ending::Quit) {
    session.send_keys({"Down"});
    going = reached(session, [](const PaneCapture& pane) {
      return pane.contains(overview_hint) && pointer_on(pane, 1);
    });
  }
  outcome.went_all_the_way = going;
  outcome.counts_before_the_end = read_counts(counts_file);
  if (going) session.send_keys({journey.ending == Ending::Quit ? "q" : "C-c"});
  outcome.status = session.wait_for_exit();
  outcome.screen = session.capture().text();
  outcome.counts = read_counts(counts_file);
  outcome.failed = read_text_file(record.path() + "/failed").value_or("");
  check_end(session, outcome);
  return outcome;
}

// A journey without a fault, as every fault run must go when its fault is retried.
void expect_journey_without_a_fault(const Journey& journey, const Outcome& outcome) {
  EXPECT_TRUE(outcome.went_all_the_way);
  EXPECT_EQ(outcome.status, status_of_success(journey));
  EXPECT_EQ(outcome.screen.find("varnhol:"), std::string::npos) << outcome.screen;
}

// ---------------------------------------------------------------------------------------------
// Every call of a kind that the journey makes, failed in turn with one error.

// Each call with the errors the system gives for it: a terminal's descriptor answers EIO when it
// has gone, EAGAIN when another program made it non-blocking, EINTR when a signal came; isatty
// answers EBADF for a closed descriptor, and sigaction EINVAL for a signal it keeps to itself.
// The program waits for the terminal with poll at every key wait and reads only what has come:
// the journey that ends with Ctrl+C on its first screen reads nothing.
struct CallErrors {
  const char* call;
  std::vector<const char*> errors;
  bool on_every_journey = true;
};
const std::vector<CallErrors> call_errors{{"write", {"EIO", "EAGAIN", "EINTR"}},
                                          {"read", {"EIO", "EAGAIN", "EINTR"}, false},
                                          {"ioctl", {"EIO", "EAGAIN", "EINTR"}},
                                          {"tcgetattr", {"EIO", "EAGAIN", "EINTR"}},
                                          {"tcsetattr", {"EIO", "EAGAIN", "EINTR"}},
                                          {"isatty", {"EBADF", "EINTR"}},
                                          {"poll", {"EINTR", "EINVAL"}},
                                          {"sigaction", {"EINVAL"}}};

struct FaultCase {
  Journey journey;
  const char* call;
  const char* error;
  std::string name;
};
void PrintTo(const FaultCase& test_case, std::ostream* out) { *out << test_case.name; }

std::vector<FaultCase> fault_cases() {
  std::vector<FaultCase> cases;
  for (const Journey& journey : {quit_journey, interrupt_journey}) {
    for (const auto& [call, errors, on_every_journey] : call_errors) {
      if (!on_every_journey && journey.ending != Ending::Quit) continue;
      for (const char* error : errors) {
        cases.push_back(
            {journey, call, error, std::string(journey.name) + "_" + call + "_" + error});
      }
    }
  }
  return cases;
}

class TmuxTerminalFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(TmuxTerminalFault, EachCallFailedInTurnLeavesTheTerminalRestoredAndTheStatusTrue) {
  const FaultCase& fault = GetParam();
  const Outcome counted =
      run_journey(fault.journey, "", [&](TmuxSession& session, const Outcome& outcome) {
        expect_journey_without_a_fault(fault.journey, outcome);
        expect_terminal_restored(session);
      });
  const int calls = counted.counts.count(fault.call) ? counted.counts.at(fault.call) : 0;
  ASSERT_GT(calls, 0) << "the journey made no " << fault.call << " on the terminal";
  // Retried by the program, an interruption or a busy terminal changes nothing.
  const bool retried = std::string(fault.error) == "EINTR" || std::string(fault.error) == "EAGAIN";

  for (int nth = 1; nth <= calls; ++nth) {
    const std::string plan =
        std::string(fault.call) + ":" + std::to_string(nth) + ":" + fault.error;
    SCOPED_TRACE(plan);
    run_journey(fault.journey, plan, [&](TmuxSession& session, const Outcome& outcome) {
      EXPECT_EQ(outcome.failed,
                std::string(fault.call) + " " + std::to_string(nth) + " " + fault.error + "\n")
          << "the call failed is not the one planned";
      expect_terminal_restored(session);
      const bool said = outcome.screen.find("varnhol: ") != std::string::npos;
      if (retried || outcome.status == status_of_success(fault.journey)) {
        expect_journey_without_a_fault(fault.journey, outcome);
      } else {
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(said) << "a failure said nothing:\n" << outcome.screen;
      }
    });
  }
  std::cout << "[ faults   ] " << calls << " " << fault.call << " calls failed with " << fault.error
            << " on the " << fault.journey.name << " journey\n";
}

INSTANTIATE_TEST_SUITE_P(EveryCall, TmuxTerminalFault, ::testing::ValuesIn(fault_cases()),
                         CaseName());

// ---------------------------------------------------------------------------------------------
// A terminal that refuses every call of a kind from some point on. From the start: the program
// refuses to start with the failure's message and leaves the terminal as it was. From the end:
// it cannot be restored, and the program says so (the line written where a signal ended it),
// and no end is a success.

enum class From { TheStart, TheEnd };

struct RefusingCase {
  const char* name;
  Journey journey;
  const char* call;
  From from;
  std::string line;
  int status;
};
void PrintTo(const RefusingCase& test_case, std::ostream* out) { *out << test_case.name; }

class TmuxTerminalRefusing : public ::testing::TestWithParam<RefusingCase> {};

TEST_P(TmuxTerminalRefusing, SaysWhatFailedAndEndsAsAFailure) {
  const RefusingCase& fault = GetParam();
  int first = 1;
  if (fault.from == From::TheEnd) {
    const Outcome counted =
        run_journey(fault.journey, "", [&](TmuxSession&, const Outcome& outcome) {
          expect_journey_without_a_fault(fault.journey, outcome);
        });
    const int before_the_end = counted.counts_before_the_end.count(fault.call)
                                   ? counted.counts_before_the_end.at(fault.call)
                                   : 0;
    ASSERT_GT(counted.counts.at(fault.call), before_the_end) << "the end makes no " << fault.call;
    first = before_the_end + 1;
  }

  const std::string plan = std::string(fault.call) + ":" + std::to_string(first) + "+:EIO";
  run_journey(fault.journey, plan, [&](TmuxSession& session, const Outcome& outcome) {
    EXPECT_EQ(outcome.went_all_the_way, fault.from == From::TheEnd);
    EXPECT_EQ(outcome.status, fault.status);
    EXPECT_NE(outcome.screen.find(fault.line), std::string::npos) << outcome.screen;
    if (fault.from == From::TheStart) expect_terminal_restored(session);
  });
}

INSTANTIATE_TEST_SUITE_P(
    EveryCallFromThenOn, TmuxTerminalRefusing,
    ::testing::Values(
        RefusingCase{"ModesReadAtTheStart", quit_journey, "tcgetattr", From::TheStart,
                     "varnhol: the terminal cannot be used: its modes cannot be read "
                     "(Input/output error)",
                     1},
        RefusingCase{"ModesSetAtTheStart", quit_journey, "tcsetattr", From::TheStart,
                     "varnhol: the terminal cannot be used: its modes cannot be set "
                     "(Input/output error)",
                     1},
        RefusingCase{"ScreenWrittenAtTheStart", quit_journey, "write", From::TheStart,
                     "varnhol: the terminal cannot be used: it cannot be written "
                     "(Input/output error)",
                     1},
        RefusingCase{"ModesAfterQ", quit_journey, "tcsetattr", From::TheEnd,
                     "varnhol: the terminal could not be restored: its modes could not be set "
                     "back (Input/output error)",
                     1},
        RefusingCase{"ScreenAfterQ", quit_journey, "write", From::TheEnd,
                     "varnhol: the terminal could not be restored: the sequences that leave its "
                     "screen could not be written (Input/output error)",
                     1},
        RefusingCase{"ModesAfterCtrlC", interrupt_journey, "tcsetattr", From::TheEnd,
                     "varnhol: the terminal could not be restored: its modes could not be set "
                     "back (Input/output error)",
                     128 + SIGINT}),
    CaseName());

}  // namespace
}  // namespace varnhol::e2e
