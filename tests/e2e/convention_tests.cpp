// What a user of terminal tools expects of the real program: NO_COLOR as no-color.org defines it,
// the locale's own character set outside UTF-8, help below the shell's prompt, and -- before a
// save directory that starts with a dash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace varnhol::e2e {
namespace {

const std::string overview_hint = "[Enter] Selects the File";

auto overview_styles(Style normal, Style highlight) {
  return [=](int row, int column) { return row == 1 && column == 1 ? highlight : normal; };
}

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
  EXPECT_EQ(screen.style_mismatches(overview_styles(c.normal, c.highlight)), "");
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
    TmuxSession session(command);
    EXPECT_EQ(session.wait_for_exit(), 0);
    const PaneCapture screen = session.wait_for_text("Example Usage:");
    const int first_usage_row = c.cleared ? 1 : 2;
    if (!c.cleared) {
      EXPECT_EQ(screen.row_text(1), before);
    }
    EXPECT_EQ(screen.row_text(first_usage_row), "You have not told Varnhol where your");
    EXPECT_EQ(screen.row_text(first_usage_row + 10), "$ varnhol ~/dosbox/civ/");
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

// tmux reads every program's output as UTF-8, so an 8-bit locale is checked on the bytes the
// program writes to a pseudo-terminal of its own.
struct PtyRun {
  int exit_code = -1;
  std::string output;
};

std::optional<PtyRun> run_in_pty(const std::vector<std::string>& arguments, const char* locale,
                                 const std::string& shown_before_q) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return std::nullopt;
  const char* slave_name = ::ptsname(master);
  if (slave_name == nullptr) return std::nullopt;
  const winsize size{25, 80, 0, 0};
  std::vector<std::string> words = arguments;
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int slave = ::open(slave_name, O_RDWR);  // the controlling terminal
    ::ioctl(slave, TIOCSWINSZ, &size);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
    ::setenv("TERM", "xterm", 1);
    ::setenv("LANG", locale, 1);
    ::setenv("LC_ALL", locale, 1);
    ::unsetenv("NO_COLOR");
    ::alarm(30);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  PtyRun run;
  bool sent = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 100) < 0 && errno != EINTR) break;
    if ((ready.revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[4096];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // EIO once the program has gone
      run.output.append(buffer, static_cast<std::size_t>(got));
    }
    if (!sent && run.output.find(shown_before_q) != std::string::npos) {
      sent = ::write(master, "q", 1) == 1;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(master);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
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
    const auto run = run_in_pty({varnhol_binary(), saves.path()}, c.locale, "Quits");
    if (!run) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_NE(run->output.find("Chief " + c.leader + " of the Zulus"), std::string::npos)
        << run->output;
    EXPECT_EQ(run->output.find(c.not_shown), std::string::npos);
    // No UTF-8 reaches an 8-bit terminal: neither é nor the pointer ►.
    EXPECT_EQ(run->output.find("\xC3\xA9"), std::string::npos);
    EXPECT_EQ(run->output.find("\xE2\x96\xBA"), std::string::npos);
  }
}

}  // namespace
}  // namespace varnhol::e2e
