#include "shell/usage_screen.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace varnhol {
namespace {

constexpr std::array<std::string_view, 12> expected_lines{
    "You have not told Varnhol where your",
    "civilization saved games are. please",
    "do so by entering the FULL path",
    "including the drive letter and ending",
    "backslash",
    "",
    "Example Usage:",
    "C:\\>varnhol c:\\mps\\civ\\",
    "",
    "On Linux or macOS, end the path with a slash:",
    "$ varnhol ~/dosbox/civ/",
    "",
};

std::string expected_text() {
  std::string text;
  for (const auto line : expected_lines) {
    text += line;
    text += '\n';
  }
  return text;
}

TEST(UsageScreen, TwelveLines) {
  ASSERT_EQ(usage_lines.size(), 12u);
  for (std::size_t i = 0; i < usage_lines.size(); ++i) {
    EXPECT_EQ(usage_lines[i], expected_lines[i]) << "line " << i + 1;
  }
  EXPECT_EQ(usage_lines[7].size(), 23u);  // each backslash is one character
}

// How the real program is started: standard input and output each from /dev/null, a pipe or a
// pseudo-terminal; standard error always to a pipe.
enum class Stream { Null, Pipe, Terminal, Full };

struct Outcome {
  int exit_code = -1;  // 128 + signal number when killed
  std::string out;
  std::string err;
};

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // a pseudo-terminal's master answers EIO once the program has gone
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// Nothing when no pseudo-terminal could be had.
// The program runs in `directory` when one is given.
std::optional<Outcome> run_varnhol(const std::vector<std::string>& arguments, Stream in, Stream out,
                                   const char* term = nullptr, const std::string& directory = {}) {
  int master = -1;
  int slave = -1;
  if (in == Stream::Terminal || out == Stream::Terminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return std::nullopt;
    const char* name = ::ptsname(master);
    if (name == nullptr) return std::nullopt;
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return std::nullopt;
  }
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return std::nullopt;

  std::vector<std::string> words{VARNHOL_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    const int full = ::open("/dev/full", O_WRONLY);
    ::dup2(in == Stream::Terminal ? slave : null, 0);
    ::dup2(out == Stream::Terminal ? slave
           : out == Stream::Pipe   ? out_pipe[1]
           : out == Stream::Full   ? full
                                   : null,
           1);
    ::dup2(err_pipe[1], 2);
    if (term != nullptr) ::setenv("TERM", term, 1);
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
    ::alarm(30);  // a program that waits for keys it will never get is killed, not waited for
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (slave >= 0) ::close(slave);
  Outcome outcome;
  outcome.out = read_all(out == Stream::Terminal ? master : out_pipe[0]);
  outcome.err = read_all(err_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  if (master >= 0) ::close(master);
  return outcome;
}

TEST(UsageScreenProgram, EmptyCommandLinesAndHelpRequestsPrintTheTwelveLinesPlainly) {
  const std::vector<std::vector<std::string>> command_lines{
      {}, {""}, {"   "}, {" ", " "}, {"-h"}, {"--HELP"}, {"/?"}, {"  ", "--help"},
  };
  for (const auto& arguments : command_lines) {
    std::string shown;
    for (const auto& argument : arguments) shown += "[" + argument + "]";
    SCOPED_TRACE("arguments " + shown);
    const auto outcome = run_varnhol(arguments, Stream::Null, Stream::Pipe);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->exit_code, 0);
    EXPECT_EQ(outcome->out, expected_text());
    EXPECT_EQ(outcome->out.find('\x1b'), std::string::npos);
    EXPECT_EQ(outcome->err, "");
  }
}

// `varnhol > /dev/full`: the lines never arrive, and the exit code says so.
TEST(UsageScreenProgram, AnUnwritableOutputIsNoSuccess) {
  const auto outcome = run_varnhol({}, Stream::Null, Stream::Full);
  ASSERT_TRUE(outcome);
  EXPECT_NE(outcome->exit_code, 0);
}

TEST(UsageScreenProgram, OnATerminalAnEmptyCommandLineClearsTheScreenFirstKeepingTheScrollback) {
  struct Case {
    const char* term;
    std::string clear;  // the terminal's terminfo clear, without its padding
  };
  const Case cases[] = {
      {"xterm", "\x1b[H\x1b[2J"},
      {"vt100", "\x1b[H\x1b[J"},  // "\E[H\E[J$<50>": the delay is no text to show
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const auto outcome = run_varnhol({}, Stream::Null, Stream::Terminal, c.term);
    if (!outcome) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(outcome->exit_code, 0);
    EXPECT_EQ(outcome->err, "");
    ASSERT_EQ(outcome->out.substr(0, c.clear.size()), c.clear);
    EXPECT_EQ(outcome->out.find("\x1b[3J"), std::string::npos) << "the scrollback was wiped";
    std::string lines = outcome->out.substr(c.clear.size());
    std::erase(lines, '\r');  // the terminal's own line ends
    EXPECT_EQ(lines, expected_text());
  }
}

// A help request is answered below the shell's prompt, as every tool's help is: no clear.
TEST(UsageScreenProgram, OnATerminalAHelpRequestLeavesTheScreenAsItIs) {
  for (const char* request : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(request);
    const auto outcome = run_varnhol({request}, Stream::Null, Stream::Terminal, "xterm");
    if (!outcome) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(outcome->exit_code, 0);
    EXPECT_EQ(outcome->err, "");
    std::string lines = outcome->out;
    std::erase(lines, '\r');
    EXPECT_EQ(lines, expected_text());  // no escape sequence before the lines
  }
}

TEST(OptionsProgram, VersionPrintsTheNameAndVersion) {
  for (const char* request : {"--version", "-V"}) {
    SCOPED_TRACE(request);
    const auto outcome = run_varnhol({request}, Stream::Null, Stream::Pipe);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->exit_code, 0);
    EXPECT_EQ(outcome->out, "varnhol " VARNHOL_VERSION "\n");
    EXPECT_EQ(outcome->err, "");
  }
  const auto unwritten = run_varnhol({"--version"}, Stream::Null, Stream::Full);
  ASSERT_TRUE(unwritten);
  EXPECT_NE(unwritten->exit_code, 0);
}

// Refused before anything else: even on a terminal, no slot file named after the option appears
// where the program was started.
TEST(OptionsProgram, AnUnknownOptionIsRefusedWithStatusTwoAndCreatesNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string named;
  };
  const Case cases[] = {
      {{"-x"}, "-x"},       {{"--list"}, "--list"},
      {{"-help"}, "-help"}, {{"--versions", "saves/"}, "--versions"},
      {{"  -q"}, "-q"},     {{"-\033]0;owned\a"}, "-\\033]0;owned\\a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    testing::TemporaryDirectory directory;
    const auto outcome =
        run_varnhol(c.arguments, Stream::Terminal, Stream::Terminal, "xterm", directory.path());
    if (!outcome) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(outcome->exit_code, 2);
    EXPECT_EQ(outcome->err, "varnhol: unknown option: " + c.named +
                                "\nTry 'varnhol --help'; a save directory that starts with - "
                                "goes after --.\n");
    EXPECT_EQ(outcome->out, "");
    EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << "a slot file was created";
  }
}

TEST(UsageScreenProgram, ASaveDirectoryWithoutATerminalIsRefusedAndTouchesNothing) {
  struct Case {
    const char* what;
    Stream in, out;
  };
  constexpr Case cases[] = {
      {"input /dev/null, output a pipe", Stream::Null, Stream::Pipe},
      {"input a terminal, output a pipe", Stream::Terminal, Stream::Pipe},
      {"input /dev/null, output a terminal", Stream::Null, Stream::Terminal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TemporaryDirectory directory;
    const auto outcome = run_varnhol({directory.save_directory()}, c.in, c.out, "xterm");
    if (!outcome) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(outcome->exit_code, 1);
    EXPECT_EQ(outcome->err, "varnhol: standard input and output must be a terminal\n");
    EXPECT_EQ(outcome->out, "");
    EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << "a slot file was created";
  }
}

}  // namespace
}  // namespace varnhol
