// Faults from outside while the real program runs in a tmux pane: every deadly signal, Ctrl+Z and
// a stop from outside, a terminal that goes away, and slot files or a save directory that change or
// refuse behind its back. After each, every slot file is checked byte for byte, and the terminal
// must be as the shell had it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.hpp"
#include "tables/reference_tables.hpp"

namespace varnhol::e2e {
namespace {

using testing::process_state;
using testing::processor_ticks;

// One screen on the way to where the fault strikes: the keys, then a text that shows it arrived.
struct Step {
  std::vector<std::string> keys;
  std::string shown;
};

void walk(TmuxSession& session, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (!step.keys.empty()) session.send_keys(step.keys);
    session.wait_for_text(step.shown);
  }
}

// Polls a file that a command in the pane writes, until it ends with a line break.
std::optional<std::string> wait_for_file(const std::string& path,
                                         std::chrono::milliseconds deadline = default_deadline) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    auto text = read_text_file(path);
    if (text && !text->empty() && text->back() == '\n') return text;
    if (std::chrono::steady_clock::now() - start >= deadline) {
      ADD_FAILURE() << path << " was never written";
      return std::nullopt;
    }
    std::this_thread::sleep_for(15ms);
  }
}

bool wait_for_state(pid_t pid, char state, std::chrono::milliseconds deadline = default_deadline) {
  const auto start = std::chrono::steady_clock::now();
  while (process_state(pid) != state) {
    if (std::chrono::steady_clock::now() - start >= deadline) return false;
    std::this_thread::sleep_for(15ms);
  }
  return true;
}

// An interactive shell as a user has one: no start-up files, no history file, the program and
// the save directory typed as the variables $V and $S.
const std::vector<std::string> interactive_shell{"bash", "--norc", "--noprofile", "-i"};
std::vector<std::pair<std::string, std::string>> shell_environment(const SaveDirectory& saves) {
  return {{"PS1", "shell$ "}, {"HISTFILE", ""}, {"V", varnhol_binary()}, {"S", saves.path()}};
}

// The shell's own modes at its first prompt, before the program runs.
std::optional<std::string> shell_modes_at_the_prompt(TmuxSession& session) {
  session.wait_for_text("shell$");
  session.send_text("stty -a > shell_modes_before");
  session.send_keys({"Enter"});
  return wait_for_file(session.directory() + "/shell_modes_before");
}

// Types `command_line` at the prompt and gives the program it started; -1 when none started.
pid_t start_from_the_shell(TmuxSession& session, const std::string& command_line) {
  session.send_text(command_line);
  session.send_keys({"Enter"});
  return wait_for_child(session.program_pid(), "varnhol");
}

// Where a fault strikes: a screen waiting for a key.
enum class Place {
  Overview,           // the pointer on slot 0
  ActionMenuSlot2,    // the menu has just read slot 2
  RaceChangeSlot0,    // the race change has just read the civilization names from slot 0
  PrinceHighlighted,  // slot 0's difficulty level change, Prince highlighted: Enter would write
  LordHighlighted,    // slot 2's difficulty level change, Lord highlighted: Enter would write
};

void go_to(TmuxSession& session, Place place) {
  wait_for_overview(session, 0);
  const auto highlighted = [&session](int row, const std::string& name) {
    session.send_keys({"Down"});
    session.wait_for(
        [row](const PaneCapture& pane) { return pane.at(row, 20).style == highlight_style; },
        name + " highlighted");
  };
  switch (place) {
    case Place::Overview: break;
    case Place::ActionMenuSlot2:
      walk(session, {{{"Down", "Down", "Enter"}, "Change Discovery"}});
      break;
    case Place::RaceChangeSlot0:
      walk(session, {{{"Enter"}, "Change Difficulty Level"}, {{"Down", "Enter"}, "Race Change"}});
      break;
    case Place::PrinceHighlighted:
      walk(session,
           {{{"Enter"}, "Change Difficulty Level"}, {{"Enter"}, "Difficulty Level Change"}});
      highlighted(10, "Prince");
      break;
    case Place::LordHighlighted:
      walk(session, {{{"Down", "Down", "Enter"}, "Change Difficulty Level"},
                     {{"Enter"}, "Difficulty Level Change"}});
      highlighted(9, "Lord");
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Every signal whose default action ends the program, from the keyboard or from outside, while a
// screen waits for a key: the terminal is restored first, then the program dies of that signal,
// so the shell sees 128 + its number.

struct SignalCase {
  const char* name;
  int signal_number;
  std::string key;  // the key that sends it to the pane, or empty: sent to the program by kill
  Place place;
};
void PrintTo(const SignalCase& test_case, std::ostream* out) { *out << test_case.name; }

class TmuxDeathBySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TmuxDeathBySignal, RestoresTheTerminalWithNothingWrittenThenDiesOfIt) {
  const SignalCase& fault = GetParam();
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  TmuxSession session({varnhol_binary(), saves.path()});
  go_to(session, fault.place);
  ASSERT_TRUE(session.alternate_screen_on());
  ASSERT_FALSE(session.cursor_visible());

  if (!fault.key.empty()) {
    session.send_keys({fault.key});
  } else {
    ASSERT_EQ(::kill(session.program_pid(), fault.signal_number), 0);
  }
  EXPECT_EQ(session.wait_for_exit(), 128 + fault.signal_number);
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
  EXPECT_EQ(session.capture().text(), "") << "the shell's screen should be back, untouched";
}

constexpr Place prince = Place::PrinceHighlighted;

INSTANTIATE_TEST_SUITE_P(
    Signals, TmuxDeathBySignal,
    ::testing::Values(
        SignalCase{"CtrlC", SIGINT, "C-c", prince},
        SignalCase{"CtrlBackslash", SIGQUIT, "C-\\", prince},
        SignalCase{"Terminate", SIGTERM, "", prince}, SignalCase{"HangUp", SIGHUP, "", prince},
        SignalCase{"TerminateInTheRaceChange", SIGTERM, "", Place::RaceChangeSlot0},
        SignalCase{"HangUpInTheActionMenu", SIGHUP, "", Place::ActionMenuSlot2},
        SignalCase{"Pipe", SIGPIPE, "", prince}, SignalCase{"Alarm", SIGALRM, "", prince},
        SignalCase{"User1", SIGUSR1, "", prince}, SignalCase{"User2", SIGUSR2, "", prince},
        SignalCase{"VirtualAlarm", SIGVTALRM, "", prince},
        SignalCase{"Profiling", SIGPROF, "", prince}, SignalCase{"Io", SIGIO, "", prince},
        SignalCase{"Power", SIGPWR, "", prince}, SignalCase{"BadSystemCall", SIGSYS, "", prince},
        SignalCase{"ProcessorTime", SIGXCPU, "", prince},
        // The system's own SIGXFSZ makes a write past the limit fail; one from outside ends it.
        SignalCase{"FileSizeFromOutside", SIGXFSZ, "", prince},
        SignalCase{"Abort", SIGABRT, "", prince}, SignalCase{"Segmentation", SIGSEGV, "", prince},
        SignalCase{"Bus", SIGBUS, "", prince}, SignalCase{"FloatingPoint", SIGFPE, "", prince},
        SignalCase{"IllegalInstruction", SIGILL, "", prince},
        SignalCase{"Trap", SIGTRAP, "", prince}, SignalCase{"StackFault", SIGSTKFLT, "", prince},
        SignalCase{"RealTimeFirst", SIGRTMIN, "", prince},
        SignalCase{"RealTimeLast", SIGRTMAX, "", prince}),
    CaseName());

TEST(TmuxFaultSignalIgnored, AtStartStaysIgnored) {
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  // As a parent that ignores SIGUSR1 and SIGPIPE hands them on; the shell execs the program.
  TmuxSession session(
      {"sh", "-c", "trap '' USR1 PIPE; exec \"$0\" \"$@\"", varnhol_binary(), saves.path()});
  walk(session, {{{}, overview_hint}});
  const pid_t pid = session.program_pid();
  ASSERT_EQ(::kill(pid, SIGUSR1), 0);
  ASSERT_EQ(::kill(pid, SIGPIPE), 0);
  session.send_keys({"Down"});
  session.wait_for([](const PaneCapture& pane) { return pointer_on(pane, 1); },
                   "the pointer on slot 1");
  EXPECT_TRUE(process_running(pid));
  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
}

// ---------------------------------------------------------------------------------------------
// Stopped and continued: by Ctrl+Z under the wrapper's job control and fg, by Ctrl+Z and fg typed
// into an interactive shell as a user would, and by SIGSTOP from outside and SIGCONT, while the
// shell puts its own modes on the terminal and writes on it, as it does when a job stops. Each
// time the screen comes back exactly as it was, in the program's modes, and its keys go on.

enum class Stop { CtrlZUnderJobControl, CtrlZInAShell, SignalFromOutside };

struct SuspendCase {
  const char* name;
  Stop stop;
};
void PrintTo(const SuspendCase& test_case, std::ostream* out) { *out << test_case.name; }

class TmuxSuspend : public ::testing::TestWithParam<SuspendCase> {};

TEST_P(TmuxSuspend, ContinuingDrawsTheScreenAgainInTheProgramsModesAndItsKeysWork) {
  const Stop stop = GetParam().stop;
  const bool in_shell = stop == Stop::CtrlZInAShell;
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  SessionOptions options;
  std::vector<std::string> command{varnhol_binary(), saves.path()};
  options.job_control = stop == Stop::CtrlZUnderJobControl;
  if (in_shell) {
    options.environment = shell_environment(saves);
    command = interactive_shell;
  }
  TmuxSession session(command, options);
  const std::string files = session.directory() + "/";
  std::optional<std::string> shell_modes_before;
  pid_t program = -1;
  if (in_shell) {
    shell_modes_before = shell_modes_at_the_prompt(session);
    ASSERT_TRUE(shell_modes_before);
    program = start_from_the_shell(session, "\"$V\" \"$S\"");
    ASSERT_GT(program, 0);
  } else {
    program = session.program_pid();
  }

  // Where it stops: the overview (the pointer on slot 1 for the stop from outside), or in the
  // shell slot 1's discovery change with the highlight moved from 42 to 43.
  const std::string name_43(technology_name(43));
  walk(session, {{{}, overview_hint}});
  if (in_shell) {
    walk(session, {{{"Down", "Enter"}, "Change Discovery"},
                   {{"Down", "Down", "Enter"}, "Discovery Change"}});
  }
  const int pointer = stop == Stop::SignalFromOutside ? 1 : 0;
  if (in_shell || pointer == 1) session.send_keys({"Down"});
  const PaneCapture shown = session.wait_for(
      [&](const PaneCapture& pane) {
        if (in_shell) return pane.at(22, 22).style == highlight_style;  // 43: row 22, column 22
        return pointer_on(pane, pointer);
      },
      in_shell ? "the highlight on " + name_43 : "the pointer on the slot");

  switch (stop) {
    case Stop::CtrlZUnderJobControl: {
      // Stopped, with the shell's modes and screen back.
      session.send_keys({"C-z"});
      const auto stopped = session.wait_until_stopped();
      ASSERT_TRUE(stopped);
      for (const char* mode : {"echo", "icanon", "ixon"}) {
        EXPECT_TRUE(mode_on(*stopped, mode)) << mode << " expected while stopped:\n" << *stopped;
      }
      EXPECT_FALSE(session.alternate_screen_on());
      EXPECT_TRUE(session.cursor_visible());
      session.continue_program();
      break;
    }
    case Stop::CtrlZInAShell:
      // Stopped: the shell takes the terminal back, off the alternate screen.
      session.send_keys({"C-z"});
      ASSERT_TRUE(wait_for_state(program, 'T')) << "the program did not stop";
      session.wait_for_text("Stopped");
      EXPECT_FALSE(session.alternate_screen_on());
      EXPECT_TRUE(session.cursor_visible());
      session.send_text("fg");
      session.send_keys({"Enter"});
      break;
    case Stop::SignalFromOutside: {
      ASSERT_EQ(::kill(program, SIGSTOP), 0);
      ASSERT_TRUE(wait_for_state(program, 'T')) << "the program did not stop";
      const std::string tty = session.pane_tty();
      ASSERT_EQ(run_command({"stty", "-F", tty, "sane"}).status, 0);
      ASSERT_TRUE(mode_on(session.modes_now(), "echo"));
      {
        std::ofstream terminal(tty);
        terminal << "\n[1]+  Stopped                 varnhol\n$ " << std::flush;
      }
      session.wait_for_text("Stopped");
      ASSERT_EQ(::kill(program, SIGCONT), 0);
      break;
    }
  }

  // The screen exactly as it was, colours and highlight included, in the program's modes.
  const PaneCapture redrawn =
      session.wait_for([&shown](const PaneCapture& pane) { return pane.text() == shown.text(); },
                       "the screen drawn again");
  EXPECT_EQ(redrawn.text(), shown.text());
  EXPECT_EQ(redrawn.style_mismatches(
                [&shown](int row, int column) { return shown.at(row, column).style; }),
            "");
  if (!in_shell) {
    EXPECT_EQ(redrawn.text(), joined(demo_overview_rows(pointer)));
    EXPECT_EQ(redrawn.style_mismatches(overview_styles(pointer, normal_style, highlight_style)),
              "");
  }
  const std::string resumed = session.modes_now();
  for (const char* mode : {"-icanon", "-echo", "-ixon", "isig"}) {
    EXPECT_TRUE(mode_on(resumed, mode)) << mode << " expected after continuing:\n" << resumed;
  }
  EXPECT_TRUE(session.alternate_screen_on());
  EXPECT_FALSE(session.cursor_visible());

  auto expected = before;
  if (in_shell) {
    // The keys go on where they left off: one more Down is 44, and Enter writes it.
    session.send_keys({"Down", "Enter"});
    std::vector<std::string> rows = demo_overview_rows(0);
    rows[1] = "  King Ramesses of the Egyptians, has $ 4660 , discovering " +
              std::string(technology_name(44));
    session.wait_for([&rows](const PaneCapture& pane) { return pane.text() == joined(rows); },
                     "the overview showing technology 44 for slot 1");
    session.send_keys({"q"});
    ASSERT_TRUE(wait_for_state(program, 'X')) << "the program did not end after q";
    session.send_text("echo $? > shell_status; stty -a > shell_modes_after");
    session.send_keys({"Enter"});
    EXPECT_EQ(wait_for_file(files + "shell_status"), "0\n");
    EXPECT_EQ(wait_for_file(files + "shell_modes_after"), shell_modes_before);
    EXPECT_FALSE(session.alternate_screen_on());
    EXPECT_TRUE(session.cursor_visible());
    expected[1][14] = 44;
    expected[1][15] = 0;
  } else {
    // Keys one at a time again: one Down moves the pointer, and nothing was echoed.
    session.send_keys({"Down"});
    session.wait_for([pointer](const PaneCapture& pane) { return pointer_on(pane, pointer + 1); },
                     "the pointer one slot down");
    session.send_keys({"q"});
    EXPECT_EQ(session.wait_for_exit(), 0);
    // From outside, the modes the shell left during the stop are the ones the program finds.
    if (stop == Stop::CtrlZUnderJobControl) expect_terminal_restored(session);
  }
  EXPECT_EQ(saves.all_bytes(), expected);
}

// Started in the background from an interactive shell, the program does not take the terminal
// from the shell: it stops before it changes anything, and brought to the foreground it starts as
// from the foreground.
TEST(TmuxBackgroundStart, WaitsForTheForegroundWithoutTouchingTheTerminal) {
  SaveDirectory saves;
  SessionOptions options;
  options.environment = shell_environment(saves);
  TmuxSession session(interactive_shell, options);
  const std::string files = session.directory() + "/";
  const auto shell_modes_before = shell_modes_at_the_prompt(session);
  ASSERT_TRUE(shell_modes_before);
  const pid_t program = start_from_the_shell(session, "\"$V\" \"$S\" &");
  ASSERT_GT(program, 0);
  ASSERT_TRUE(wait_for_state(program, 'T')) << "the program in the background did not stop";
  EXPECT_FALSE(session.alternate_screen_on());
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_FALSE(session.capture().contains(overview_hint));
  // The shell's line editing has the terminal; the program's modes (output as written) are not on.
  EXPECT_TRUE(mode_on(session.modes_now(), "opost")) << session.modes_now();

  session.send_text("fg");
  session.send_keys({"Enter"});
  const PaneCapture screen = wait_for_overview(session, 0);
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(0)));
  EXPECT_EQ(screen.style_mismatches(overview_styles(0, normal_style, highlight_style)), "");
  session.send_keys({"Down"});
  wait_for_overview(session, 1);
  session.send_keys({"q"});
  ASSERT_TRUE(wait_for_state(program, 'X')) << "the program did not end after q";
  session.send_text("echo $? > shell_status; stty -a > shell_modes_after");
  session.send_keys({"Enter"});
  EXPECT_EQ(wait_for_file(files + "shell_status"), "0\n");
  EXPECT_EQ(wait_for_file(files + "shell_modes_after"), shell_modes_before);
}

// A stopped program ended from the shell (`kill %1`: the signal, then SIGCONT) ends by that
// signal at once and writes nothing on the terminal, which it already gave back at Ctrl+Z.
struct KilledWhileStoppedCase {
  const char* name;
  const char* term;
  const char* signal_name;
  const char* notice;  // what the shell says of a job that signal ended
};
void PrintTo(const KilledWhileStoppedCase& test_case, std::ostream* out) { *out << test_case.name; }

class TmuxKilledWhileStopped : public ::testing::TestWithParam<KilledWhileStoppedCase> {};

TEST_P(TmuxKilledWhileStopped, EndsByTheSignalAndLeavesTheShellsScreenAlone) {
  const KilledWhileStoppedCase& c = GetParam();
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  SessionOptions options;
  options.term = c.term;
  options.environment = shell_environment(saves);
  TmuxSession session(interactive_shell, options);
  const std::string files = session.directory() + "/";
  const auto shell_modes_before = shell_modes_at_the_prompt(session);
  ASSERT_TRUE(shell_modes_before);
  const pid_t program = start_from_the_shell(session, "\"$V\" \"$S\"");
  ASSERT_GT(program, 0);
  session.wait_for_text(overview_hint);
  session.send_keys({"C-z"});
  ASSERT_TRUE(wait_for_state(program, 'T')) << "the program did not stop";
  session.wait_for_text("Stopped");
  session.send_text("kill -" + std::string(c.signal_name) + " %1");
  const PaneCapture before_kill = session.capture();
  session.send_keys({"Enter"});
  ASSERT_TRUE(wait_for_state(program, 'X')) << "the program did not end by the signal";
  // The next command line makes the shell report the job's end.
  session.send_text("stty -a > shell_modes_after");
  session.send_keys({"Enter"});
  EXPECT_EQ(wait_for_file(files + "shell_modes_after"), shell_modes_before);
  session.wait_for_text(c.notice);
  // The shell's lines stay as they were, scrolled up by what the shell wrote since: nothing moved
  // its cursor back or cleared a row.
  const PaneCapture after_kill = session.capture();
  int kept_rows = 0;
  while (kept_rows < before_kill.rows() &&
         !before_kill.row_text(kept_rows + 1).starts_with("shell$ kill")) {
    ++kept_rows;
  }
  bool kept = false;
  for (int scrolled = 0; scrolled < kept_rows && !kept; ++scrolled) {
    kept = true;
    for (int row = 1 + scrolled; row <= kept_rows && kept; ++row) {
      kept = after_kill.row_text(row - scrolled) == before_kill.row_text(row);
    }
  }
  EXPECT_TRUE(kept) << "before the kill:\n"
                    << before_kill.text() << "\nafter it:\n"
                    << after_kill.text();
  EXPECT_EQ(saves.all_bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(EndedFromTheShell, TmuxKilledWhileStopped,
                         ::testing::Values(KilledWhileStoppedCase{"TerminatedOnAnAlternateScreen",
                                                                  "xterm-256color", "TERM",
                                                                  "Terminated"},
                                           KilledWhileStoppedCase{"HungUpWithoutAnAlternateScreen",
                                                                  "linux", "HUP", "Hangup"}),
                         CaseName());

INSTANTIATE_TEST_SUITE_P(
    StopAndContinue, TmuxSuspend,
    ::testing::Values(SuspendCase{"CtrlZThenFgUnderJobControl", Stop::CtrlZUnderJobControl},
                      SuspendCase{"CtrlZThenFgInAnInteractiveShell", Stop::CtrlZInAShell},
                      SuspendCase{"StopFromOutsideThenContinue", Stop::SignalFromOutside}),
    CaseName());

// ---------------------------------------------------------------------------------------------
// The terminal closed while a screen waits for a key.

struct ClosedCase {
  const char* name;
  Place place;
  bool whole_session;  // kill-session rather than kill-pane
  bool ignore_hangup;  // started under nohup: the key wait sees the terminal go instead
};
void PrintTo(const ClosedCase& test_case, std::ostream* out) { *out << test_case.name; }

class TmuxTerminalClosed : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(TmuxTerminalClosed, EndsTheProgramAtOnceWithoutSpinningOrWriting) {
  const ClosedCase& fault = GetParam();
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  SessionOptions options;
  options.ignore_hangup = fault.ignore_hangup;
  TmuxSession session({varnhol_binary(), saves.path()}, options);
  go_to(session, fault.place);
  const pid_t pid = session.program_pid();
  ASSERT_TRUE(process_running(pid));
  const long ticks_before = processor_ticks(pid);

  if (fault.whole_session) {
    run_command({"tmux", "-S", session.directory() + "/sock", "kill-session", "-t", "e2e"});
  } else {
    session.kill_pane();
  }
  const auto closed = std::chrono::steady_clock::now();
  long ticks_last = ticks_before;
  while (process_running(pid) && std::chrono::steady_clock::now() - closed < default_deadline) {
    ticks_last = std::max(ticks_last, processor_ticks(pid));
    std::this_thread::sleep_for(10ms);
  }
  const auto took = std::chrono::steady_clock::now() - closed;
  ASSERT_FALSE(process_running(pid)) << "the program outlived its terminal";
  // A program that waits on a dead terminal hangs or spins: either shows long before a second.
  EXPECT_LT(took, 1s);
  // A key wait that spins on the dead terminal burns a whole processor until it is killed.
  const long hertz = ::sysconf(_SC_CLK_TCK);
  EXPECT_LT(ticks_last - ticks_before, hertz / 2) << "the program spun after the terminal closed";
  EXPECT_EQ(saves.all_bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    HangUp, TmuxTerminalClosed,
    ::testing::Values(ClosedCase{"HangUpDefault", Place::Overview, false, false},
                      ClosedCase{"HangUpIgnored", Place::Overview, false, true},
                      ClosedCase{"PaneKilled", Place::LordHighlighted, false, false},
                      ClosedCase{"SessionKilledUnderNohup", Place::LordHighlighted, true, true}),
    CaseName());

// ---------------------------------------------------------------------------------------------
// Slot files and save directories that change or refuse behind the program's back.

TEST(TmuxFaultSlotFile, DeletedBeforeTheWriteIsNotCreatedAgain) {
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  TmuxSession session({varnhol_binary(), saves.path()}, wide_pane());
  // The menu has read slot 1 (research target 42); the discovery change reads nothing.
  walk(session, {{{}, overview_hint},
                 {{"Down", "Enter"}, "Change Discovery"},
                 {{"Down", "Down", "Enter"}, "Discovery Change"}});
  ASSERT_TRUE(std::filesystem::remove(saves.slot_path(1)));

  session.send_keys({"Down", "Enter"});  // 43
  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: Path/File access error");
  EXPECT_EQ(screen.text(), "varnhol: Path/File access error: " + saves.slot_path(1) +
                               " (the file was replaced or removed while it was being edited)");
  EXPECT_FALSE(testing::file_exists(saves.slot_path(1))) << "a stub was created";
  auto expected = before;
  expected[1].clear();
  EXPECT_EQ(saves.all_bytes(), expected);
  expect_terminal_restored(session);
}

TEST(TmuxFaultSlotFile, ReplacedByADirectoryEndsWithPathFileAccessError) {
  SaveDirectory saves;
  TmuxSession session({varnhol_binary(), saves.path()}, wide_pane());
  walk(session, {{{}, overview_hint}});
  ASSERT_TRUE(std::filesystem::remove(saves.slot_path(2)));
  ASSERT_TRUE(std::filesystem::create_directory(saves.slot_path(2)));
  const auto before = saves.all_bytes();

  session.send_keys({"Down", "Down", "Enter"});  // the menu reads slot 2 again
  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: Path/File access error");
  EXPECT_EQ(screen.text(),
            "varnhol: Path/File access error: " + saves.slot_path(2) + " (not a regular file)");
  EXPECT_TRUE(std::filesystem::is_directory(saves.slot_path(2)));
  EXPECT_TRUE(std::filesystem::is_empty(saves.slot_path(2)));
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
}

TEST(TmuxFaultSaveDirectory, WhereNoSlotFileCanBeCreatedEndsWithPathFileAccessError) {
  // Slots 0 and 1 exist; 2 and 3 must be created, in a directory the user may read but not
  // write. Root may write anywhere, so the program runs as nobody, from a copy that user reaches.
  SaveDirectory saves({demo::demo_slot(0), demo::demo_slot(1)});
  saves.open_to_everyone();
  ASSERT_EQ(::chmod(saves.path().c_str(), 0555), 0);
  const auto before = saves.all_bytes();
  testing::TemporaryDirectory program;
  const std::string binary = program_for_everyone(program);

  SessionOptions options = wide_pane();
  options.working_directory = program.path();
  TmuxSession session(as_unprivileged_user({binary, saves.path()}), options);

  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: Path/File access error");
  EXPECT_EQ(screen.text(),
            "varnhol: Path/File access error: " + saves.slot_path(2) + " (Permission denied)");
  EXPECT_EQ(testing::listing(saves.path()), (std::vector<std::string>{"CIVIL0.SVE", "CIVIL1.SVE"}));
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
}

}  // namespace
}  // namespace varnhol::e2e
