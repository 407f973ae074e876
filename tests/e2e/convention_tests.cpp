// What a user of terminal tools expects of the real program: NO_COLOR as no-color.org defines it,
// the locale's own character set outside UTF-8, help below the shell's prompt, and -- before a
// save directory that starts with a dash.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace varnhol::e2e {
namespace {

struct NoColorCase {
  std::string name;
  std::string value;
  Style normal;
  Style highlight;
};
void PrintTo(const NoColorCase& test_case, std::ostream* out) { *out << test_case.name; }

class TmuxNoColor : public ::testing::TestWithParam<NoColorCase> {};

TEST_P(TmuxNoColor, OnlyANonEmptyValueTurnsColoursOff) {
  const NoColorCase& c = GetParam();
  SaveDirectory saves;
  SessionOptions options;
  options.environment.emplace_back("NO_COLOR", c.value);
  TmuxSession session({varnhol_binary(), saves.path()}, options);
  const PaneCapture screen = session.wait_for_text(overview_hint);
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(0)));
  EXPECT_EQ(screen.style_mismatches(overview_styles(0, c.normal, c.highlight)), "");
  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Values, TmuxNoColor,
                         ::testing::Values(NoColorCase{"Empty", "", normal_style, highlight_style},
                                           NoColorCase{"Zero", "0", plain_style, reverse_style},
                                           NoColorCase{"Blank", " ", plain_style, reverse_style}),
                         CaseName());

// A help request writes the usage screen below what the terminal already shows; only the empty
// command line clears it first.
TEST(TmuxUsageScreen, OnlyTheEmptyCommandLineClearsTheScreen) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool cleared;
  };
  const Case cases[] = {
      {"--help", {"--help"}, false},
      {"-h", {"-h"}, false},
      {"empty", {}, true},
  };
  const std::string before = "the shell's last line";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> command{"sh", "-c", "echo \"$0\"; exec \"$@\"", before,
                                     varnhol_binary()};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    SessionOptions options;
    options.rows = 60;  // the help's lines below the usage screen's, whole
    TmuxSession session(command, options);
    EXPECT_EQ(session.wait_for_exit(), 0);
    const PaneCapture screen = session.wait_for_text("Example Usage:");
    const int first_usage_row = c.cleared ? 1 : 2;
    if (!c.cleared) {
      EXPECT_EQ(screen.row_text(1), before);
    }
    EXPECT_EQ(screen.row_text(first_usage_row), "You have not told Varnhol where your");
    EXPECT_EQ(screen.row_text(first_usage_row + 10), "$ varnhol ~/dosbox/civ/");
    // The help goes on below the usage screen; the empty command line's ends with it.
    EXPECT_EQ(screen.contains("varnhol --list [--json] SAVE-DIRECTORY"), !c.cleared)
        << screen.text();
  }
}

TEST(TmuxOptions, ADoubleDashLetsASaveDirectoryStartWithADash) {
  SaveDirectory saves;
  testing::TemporaryDirectory start;
  std::filesystem::create_directory_symlink(saves.path(), start.path() + "/-saves");
  SessionOptions options;
  options.working_directory = start.path();
  TmuxSession session({varnhol_binary(), "--", "-saves/"}, options);
  EXPECT_EQ(session.wait_for_text(overview_hint).text(), joined(demo_overview_rows(0)));
  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(start.path()), {}), 1);
}

// The names in a folder, sorted.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A folder typed without its final slash is that folder: its saves are shown, and no slot file
// is made beside it or hidden in it.
TEST(TmuxSaveDirectory, AFolderTypedWithoutItsSlashIsThatFolder) {
  struct Case {
    const char* what;
    std::string typed;
    std::string working_directory;  // below the test's folder
  };
  const Case cases[] = {
      {"absolute", "", ""},  // the folder's whole path
      {"relative", "civ", ""},
      {"the current folder", ".", "civ"},
      {"a folder with a blank", "my civ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TemporaryDirectory top;
    const std::string folder = top.path() + (c.typed == "my civ" ? "/my civ" : "/civ");
    std::filesystem::create_directory(folder);
    demo::write_demo_saves(folder);
    SessionOptions options;
    options.working_directory = top.path() + "/" + c.working_directory;
    const std::string typed = c.typed.empty() ? folder : c.typed;
    TmuxSession session({varnhol_binary(), typed}, options);
    EXPECT_EQ(session.wait_for_text(overview_hint).text(), joined(demo_overview_rows(0)));
    session.send_keys({"q"});
    EXPECT_EQ(session.wait_for_exit(), 0);
    EXPECT_EQ(entries_of(top.path()),
              std::vector<std::string>{folder.substr(top.path().size() + 1)});
    EXPECT_EQ(entries_of(folder),
              (std::vector<std::string>{"CIVIL0.SVE", "CIVIL1.SVE", "CIVIL2.SVE", "CIVIL3.SVE"}));
  }
}

// tmux reads every program's output as UTF-8, so an 8-bit locale is checked on the bytes the
// program writes to a pseudo-terminal of its own.
std::optional<testing::ChildOutcome> run_in_pty(const std::vector<std::string>& arguments,
                                                const std::string& locale) {
  testing::ChildRun run;
  run.arguments = arguments;
  run.in = testing::Stream::Terminal;
  run.out = testing::Stream::Terminal;
  run.environment = {{"TERM", "xterm"}, {"LANG", locale}, {"LC_ALL", locale}};
  run.unset = {"NO_COLOR"};
  run.answer_after = "Quits";
  run.answer = "q";
  return testing::run_child(run);
}

TEST(PtyLocale, OutsideUtf8TheGlyphsFollowTheLocalesCharacterSet) {
  struct Case {
    const char* locale;
    std::string leader;     // "Ménélik" as the locale spells it
    std::string not_shown;  // what it must not come out as
  };
  const Case cases[] = {
      {"fr_FR.ISO-8859-1", "M\xE9n\xE9lik", "M?n?lik"},
      {"C", "M?n?lik", "M\xE9n\xE9lik"},  // ASCII alone: what it cannot show is a question mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    if (std::string(c.locale) != "C") {
      const locale_t available = ::newlocale(LC_ALL_MASK, c.locale, nullptr);
      if (available == nullptr) {
        GTEST_SKIP() << c.locale << " is not installed: localedef -i fr_FR -f ISO-8859-1 "
                     << c.locale;
      }
      ::freelocale(available);
    }
    SaveDirectory saves;
    const auto run = run_in_pty({varnhol_binary(), saves.path()}, c.locale);
    if (!run) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_NE(run->out.find("Chief " + c.leader + " of the Zulus"), std::string::npos) << run->out;
    EXPECT_EQ(run->out.find(c.not_shown), std::string::npos);
    // No UTF-8 reaches an 8-bit terminal: neither é nor the pointer ►.
    EXPECT_EQ(run->out.find("\xC3\xA9"), std::string::npos);
    EXPECT_EQ(run->out.find("\xE2\x96\xBA"), std::string::npos);
  }
}

}  // namespace
}  // namespace varnhol::e2e
