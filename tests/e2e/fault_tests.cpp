// Faults from outside while the real program runs in a tmux pane: signals, Ctrl+Z, a terminal
// that goes away, and slot files or a save directory that change or refuse behind its back. After
// each, every slot file is checked byte for byte, and the terminal must be as the shell had it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.hpp"
#include "shell/reference_tables.hpp"

namespace varnhol::e2e {
namespace {

const std::string overview_hint = "[Enter] Selects the File";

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

// The fields of /proc/PID/stat after the command name, from field 3 (the state) on.
std::vector<std::string> stat_fields(pid_t pid) {
  std::vector<std::string> fields;
  const auto stat = read_text_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat || stat->rfind(')') == std::string::npos) return fields;
  std::istringstream words(stat->substr(stat->rfind(')') + 1));
  for (std::string word; words >> word;) fields.push_back(word);
  return fields;
}

char process_state(pid_t pid) {
  const auto fields = stat_fields(pid);
  return fields.empty() ? 'X' : fields[0][0];
}

// Processor time used so far, in clock ticks (utime and stime, fields 14 and 15); -1 once gone.
long processor_ticks(pid_t pid) {
  const auto fields = stat_fields(pid);
  if (fields.size() < 13) return -1;
  return std::stol(fields[11]) + std::stol(fields[12]);
}

// The process named `name` whose parent is `parent` (field 4), polled for until it appears. The
// name is checked because the shell's earlier commands may not have been reaped yet.
pid_t wait_for_child(pid_t parent, const std::string& name,
                     std::chrono::milliseconds deadline = default_deadline) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
      const std::string number = entry.path().filename().string();
      if (number.find_first_not_of("0123456789") != std::string::npos) continue;
      const auto pid = static_cast<pid_t>(std::stol(number));
      const auto fields = stat_fields(pid);
      if (fields.size() < 2 || std::stol(fields[1]) != parent) continue;
      if (read_text_file(entry.path().string() + "/comm") == name + "\n") return pid;
    }
    if (std::chrono::steady_clock::now() - start >= deadline) {
      ADD_FAILURE() << "process " << parent << " started no " << name;
      return -1;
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

// The slot file names in a directory, sorted.
std::vector<std::string> entries_of(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------------------------
// Signals while a selection waits for a key.

struct SignalCase {
  const char* name;
  int signal_number;
  int status;  // as the shell sees a death by that signal: 128 + its number
  std::vector<Step> to_selection;
};
void PrintTo(const SignalCase& test_case, std::ostream* out) { *out << test_case.name; }

class TmuxFaultSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TmuxFaultSignal, KillsTheProgramWithNothingWrittenAndTheTerminalRestored) {
  const SignalCase& fault = GetParam();
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  TmuxSession session({varnhol_binary(), saves.path()});
  walk(session, fault.to_selection);
  ASSERT_TRUE(session.alternate_screen_on());

  ASSERT_EQ(::kill(session.program_pid(), fault.signal_number), 0);
  EXPECT_EQ(session.wait_for_exit(), fault.status);
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
  EXPECT_EQ(session.capture().text(), "") << "the shell's screen should be back, untouched";
}

INSTANTIATE_TEST_SUITE_P(WhileWaiting, TmuxFaultSignal,
                         ::testing::Values(
                             // The race change has just read the civilization names from slot 0.
                             SignalCase{"TerminateInTheRaceChange",
                                        SIGTERM,
                                        143,
                                        {{{}, overview_hint},
                                         {{"Enter"}, "Change Difficulty Level"},
                                         {{"Down", "Enter"}, "Race Change"}}},
                             SignalCase{"HangUpInTheActionMenu",
                                        SIGHUP,
                                        129,
                                        {{{}, overview_hint},
                                         {{"Down", "Down", "Enter"}, "Change Discovery"}}}),
                         CaseName());

// ---------------------------------------------------------------------------------------------
// Ctrl+Z and fg from an interactive shell with job control, as a user would do it.

TEST(TmuxFaultSuspend, CtrlZThenFgDrawsTheEditorAgainAndItsKeysWork) {
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  SessionOptions options;
  // The shell keeps no history file; the program and the save directory are typed as variables.
  options.environment = {
      {"PS1", "shell$ "}, {"HISTFILE", ""}, {"V", varnhol_binary()}, {"S", saves.path()}};
  TmuxSession shell({"bash", "--norc", "--noprofile", "-i"}, options);
  shell.wait_for_text("shell$");
  const std::string files = shell.directory() + "/";

  shell.send_text("stty -a > shell_modes_before");
  shell.send_keys({"Enter"});
  const auto modes_before = wait_for_file(files + "shell_modes_before");
  ASSERT_TRUE(modes_before);

  shell.send_text("\"$V\" \"$S\"");
  shell.send_keys({"Enter"});
  const pid_t program = wait_for_child(shell.program_pid(), "varnhol");
  ASSERT_GT(program, 0);
  // Slot 1 researches 42; one Down in the discovery change highlights 43.
  walk(shell, {{{}, overview_hint},
               {{"Down", "Enter"}, "Change Discovery"},
               {{"Down", "Down", "Enter"}, "Discovery Change"}});
  shell.send_keys({"Down"});
  const std::string name_43(technology_name(43));
  const auto highlight_on_43 = [](const PaneCapture& pane) {
    return pane.at(22, 22).style == highlight_style;  // technology 43: row 22, column 22
  };
  const PaneCapture editor = shell.wait_for(highlight_on_43, "the highlight on " + name_43);

  // Stopped: the shell takes the terminal back, off the alternate screen.
  shell.send_keys({"C-z"});
  ASSERT_TRUE(wait_for_state(program, 'T')) << "the program did not stop";
  shell.wait_for_text("Stopped");
  EXPECT_FALSE(shell.alternate_screen_on());
  EXPECT_TRUE(shell.cursor_visible());

  // fg: the editor exactly as it was, colours and highlight included, in the program's modes.
  shell.send_text("fg");
  shell.send_keys({"Enter"});
  const PaneCapture redrawn =
      shell.wait_for([&editor](const PaneCapture& pane) { return pane.text() == editor.text(); },
                     "the discovery change drawn again");
  EXPECT_EQ(redrawn.text(), editor.text());
  EXPECT_EQ(redrawn.style_mismatches(
                [&editor](int row, int column) { return editor.at(row, column).style; }),
            "");
  EXPECT_TRUE(shell.alternate_screen_on());
  const std::string resumed = shell.modes_now();
  for (const char* mode : {"-icanon", "-echo", "-ixon", "isig"}) {
    EXPECT_TRUE(mode_on(resumed, mode)) << mode << " expected after fg:\n" << resumed;
  }

  // The keys go on where they left off: one more Down is 44, and Enter writes it.
  shell.send_keys({"Down", "Enter"});
  std::vector<std::string> rows = demo_overview_rows(0);
  rows[1] = "  King Ramesses of the Egyptians, has $ 4660 , discovering " +
            std::string(technology_name(44));
  shell.wait_for([&rows](const PaneCapture& pane) { return pane.text() == joined(rows); },
                 "the overview showing technology 44 for slot 1");
  shell.send_keys({"q"});
  ASSERT_TRUE(wait_for_state(program, 'X')) << "the program did not end after q";

  shell.send_text("echo $? > shell_status; stty -a > shell_modes_after");
  shell.send_keys({"Enter"});
  EXPECT_EQ(wait_for_file(files + "shell_status"), "0\n");
  EXPECT_EQ(wait_for_file(files + "shell_modes_after"), modes_before);
  EXPECT_FALSE(shell.alternate_screen_on());
  EXPECT_TRUE(shell.cursor_visible());

  auto expected = before;
  expected[1][14] = 44;
  expected[1][15] = 0;
  EXPECT_EQ(saves.all_bytes(), expected);
}

// ---------------------------------------------------------------------------------------------
// The terminal closed while an editor waits.

struct ClosedCase {
  const char* name;
  bool whole_session;  // kill-session rather than kill-pane
  bool ignore_hangup;  // started under nohup: the key wait sees the terminal go instead
};
void PrintTo(const ClosedCase& test_case, std::ostream* out) { *out << test_case.name; }

class TmuxFaultTerminalClosed : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(TmuxFaultTerminalClosed, EndsTheProgramAtOnceWithoutSpinningOrWriting) {
  const ClosedCase& fault = GetParam();
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  SessionOptions options;
  options.ignore_hangup = fault.ignore_hangup;
  TmuxSession session({varnhol_binary(), saves.path()}, options);
  // The difficulty level change on slot 2 (Chief), with Lord highlighted: Enter would write.
  walk(session, {{{}, overview_hint},
                 {{"Down", "Down", "Enter"}, "Change Difficulty Level"},
                 {{"Enter"}, "Difficulty Level Change"}});
  session.send_keys({"Down"});
  session.wait_for([](const PaneCapture& pane) { return pane.at(9, 20).style == highlight_style; },
                   "Lord highlighted");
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
  const long hertz = ::sysconf(_SC_CLK_TCK);
  EXPECT_LT(ticks_last - ticks_before, hertz / 2) << "the program spun after the terminal closed";
  EXPECT_EQ(saves.all_bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(InAnEditor, TmuxFaultTerminalClosed,
                         ::testing::Values(ClosedCase{"PaneKilled", false, false},
                                           ClosedCase{"SessionKilledUnderNohup", true, true}),
                         CaseName());

// ---------------------------------------------------------------------------------------------
// Slot files and save directories that change or refuse behind the program's back.

// A message longer than 80 columns would wrap; a wide pane keeps it on one row.
SessionOptions wide_pane() {
  SessionOptions options;
  options.columns = 200;
  return options;
}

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
  ::chmod(program.path().c_str(), 0755);
  const std::string binary = program.path() + "/varnhol";
  std::filesystem::copy_file(varnhol_binary(), binary);
  ::chmod(binary.c_str(), 0755);

  SessionOptions options = wide_pane();
  options.working_directory = program.path();
  TmuxSession session(as_unprivileged_user({binary, saves.path()}), options);

  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: Path/File access error");
  EXPECT_EQ(screen.text(),
            "varnhol: Path/File access error: " + saves.slot_path(2) + " (Permission denied)");
  EXPECT_EQ(entries_of(saves.path()), (std::vector<std::string>{"CIVIL0.SVE", "CIVIL1.SVE"}));
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
}

}  // namespace
}  // namespace varnhol::e2e
