// On a terminal without an alternate screen (the Linux console, a VT100 or VT220) the program's
// last screen stays when it ends, and what the shell writes next goes on a clean row of its own:
// below the screen where the window has more rows, else on the last row, blanked. Every end is
// tried in an interactive shell, as a user meets it: q, a failure, a signal, Ctrl+Z, and an end
// after the window was resized.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace varnhol::e2e {
namespace {

enum class End { Quit, Failure, Terminated, Stopped };

struct CleanRowCase {
  std::string name;
  const char* term;
  int rows;
  End end;
  int resized_to = 0;  // rows the window has after a resize on the overview; none when 0
};
void PrintTo(const CleanRowCase& test_case, std::ostream* out) { *out << test_case.name; }

std::vector<CleanRowCase> clean_row_cases() {
  const std::pair<End, const char*> ends[] = {{End::Quit, "Quit"},
                                              {End::Failure, "Failure"},
                                              {End::Terminated, "Terminated"},
                                              {End::Stopped, "Stopped"}};
  std::vector<CleanRowCase> cases;
  for (const char* term : {"linux", "vt100", "vt220"}) {
    for (const int rows : {25, 30}) {
      for (const auto& [end, name] : ends) {
        cases.push_back(
            {std::string(term) + "_" + std::to_string(rows) + "Rows_" + name, term, rows, end});
      }
    }
  }
  // The words for the end are made again for the window's new size: a signal's and a stop's,
  // made before, and q's.
  cases.push_back({"linux_25To28Rows_Terminated", "linux", 25, End::Terminated, 28});
  cases.push_back({"vt220_25To28Rows_Stopped", "vt220", 25, End::Stopped, 28});
  cases.push_back({"vt100_30To25Rows_Quit", "vt100", 30, End::Quit, 25});
  return cases;
}

constexpr const char* prompt = "shell$";

// Where the first line the shell writes after the program stands (counted from 1), when the
// pane has `rows`: the row below the screen, or the last row.
int clean_row(int rows) { return std::min(rows, 26); }

// The row that shows `text` last, 0 when none does.
int last_row_with(const PaneCapture& pane, const std::string& text) {
  for (int row = pane.rows(); row >= 1; --row) {
    if (pane.row_text(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

class TmuxCleanRow : public ::testing::TestWithParam<CleanRowCase> {};

TEST_P(TmuxCleanRow, TheShellWritesOnACleanRowBelowTheLastScreen) {
  const CleanRowCase& test_case = GetParam();
  SaveDirectory saves;
  SessionOptions options;
  options.term = test_case.term;
  options.rows = test_case.rows;
  options.columns = 200;  // a message on one row
  options.environment = {{"PS1", std::string(prompt) + " "},
                         {"HISTFILE", ""},
                         {"V", varnhol_binary()},
                         {"S", saves.path()}};
  TmuxSession session({"bash", "--norc", "--noprofile", "-i"}, options);
  session.wait_for_text(prompt);
  session.send_text("\"$V\" \"$S\"");
  session.send_keys({"Enter"});
  const pid_t program = wait_for_child(session.program_pid(), "varnhol");
  ASSERT_GT(program, 0);
  wait_for_overview(session, 0);
  int rows = test_case.rows;
  if (test_case.resized_to != 0) {
    rows = test_case.resized_to;
    session.resize(200, rows);
    session.wait_for(
        [&](const PaneCapture& pane) {
          return pane.rows() == rows && pane.row_text(25).starts_with(overview_hint);
        },
        "the overview in the resized window");
  }

  // The first line the shell writes after the program, and what the pane shows then.
  std::string first_line;
  switch (test_case.end) {
    case End::Quit:
      session.send_keys({"q"});
      first_line = prompt;
      break;
    case End::Failure:
      // The action menu reads the slot again and finds no regular file there.
      std::filesystem::remove(saves.slot_path(0));
      std::filesystem::create_directory(saves.slot_path(0));
      session.send_keys({"Enter"});
      first_line = "varnhol: Path/File access error: " + saves.slot_path(0);
      break;
    case End::Terminated:
      ASSERT_EQ(::kill(program, SIGTERM), 0);
      first_line = "Terminated";
      break;
    case End::Stopped:
      session.send_keys({"C-z"});
      first_line = "[1]+  Stopped";
      break;
  }
  const PaneCapture pane = session.wait_for(
      [&](const PaneCapture& shown) {
        return last_row_with(shown, first_line) != 0 &&
               shown.row_text(shown.rows()).find(overview_hint) == std::string::npos &&
               last_row_with(shown, prompt) > last_row_with(shown, overview_hint);
      },
      "the shell's line after the program");
  const int row = last_row_with(pane, first_line);
  // The shell reports a stopped job after an empty line of its own. Each line it writes after the
  // first, from the window's last row, scrolls the window up by one.
  const int blank_before = test_case.end == End::Stopped ? 1 : 0;
  const int lines_after = first_line == prompt ? 0 : 1 + blank_before;
  const int scrolled = std::max(0, clean_row(rows) + lines_after - rows);
  EXPECT_EQ(row, clean_row(rows) + blank_before - scrolled) << pane.text();
  EXPECT_EQ(pane.row_text(clean_row(rows) - scrolled).substr(0, first_line.size()),
            blank_before ? "" : first_line)
      << "the clean row holds something else:\n"
      << pane.text();
  if (first_line != prompt) {
    EXPECT_EQ(pane.row_text(row + 1), prompt) << "the prompt is not on a row of its own";
  }
  // The last screen stays above it (slot 3's line on row 4), the key line too where the window
  // has rows for both.
  EXPECT_EQ(pane.row_text(4 - scrolled).substr(0, 30), demo_overview_rows(0)[3].substr(0, 30))
      << pane.text();
  if (rows > 25) {
    EXPECT_TRUE(pane.row_text(25 - scrolled).starts_with(overview_hint)) << pane.text();
  }

  if (test_case.end == End::Stopped) {
    // Back in the foreground, and ended again by q: the same clean row.
    session.send_text("fg");
    session.send_keys({"Enter"});
    wait_for_overview(session, 0);
    session.send_keys({"q"});
    const PaneCapture ended = session.wait_for(
        [&](const PaneCapture& shown) {
          return last_row_with(shown, prompt) > last_row_with(shown, overview_hint);
        },
        "the prompt after fg and q");
    EXPECT_EQ(last_row_with(ended, prompt), clean_row(rows)) << ended.text();
    EXPECT_EQ(ended.row_text(last_row_with(ended, prompt)), prompt);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, TmuxCleanRow, ::testing::ValuesIn(clean_row_cases()),
                         CaseName());

}  // namespace
}  // namespace varnhol::e2e
