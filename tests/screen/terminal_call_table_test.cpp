// The POSIX terminal's table of system calls: the terminal code reaches the system only through
// it, and a FaultPlan fails exactly the call it names, as the system would, without making it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/terminal_calls_posix.hpp"

namespace varnhol {
namespace {

using terminal_calls::calls;
using terminal_calls::FaultPlan;

// The calls on a terminal, a descriptor or a signal that the terminal code may make only through
// its table, whether it names them with :: or without.
const std::set<std::string> system_calls{
    "write",           "read",    "poll",      "ppoll",   "select",
    "pselect",         "ioctl",   "isatty",    "ttyname", "tcgetattr",
    "tcsetattr",       "tcdrain", "tcflush",   "tcflow",  "open",
    "openat",          "close",   "dup",       "dup2",    "fcntl",
    "fstat",           "stat",    "sigaction", "signal",  "sigprocmask",
    "pthread_sigmask", "kill"};
// Functions at global scope that reach no terminal: they compute, or end the process after the
// restore.
const std::set<std::string> computing{"cfgetispeed", "cfgetospeed", "wcwidth",
                                      "strsignal",   "raise",       "getpid"};

TEST(TerminalCallTable, NoTerminalFileCallsTheSystemOutsideItsTable) {
  const std::filesystem::path folder = std::filesystem::path(VARNHOL_SOURCE_DIR) / "src/screen";
  const std::regex literal(R"("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')");
  const std::regex call(R"((^|[^\w.>:])(::)?(\w+)\s*\()");
  int scanned = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find("_posix") == std::string::npos || name.starts_with("terminal_calls_posix")) {
      continue;
    }
    ++scanned;
    std::ifstream in(entry.path());
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      line = line.substr(0, line.find("//"));
      line = std::regex_replace(line, literal, "\"\"");
      for (auto it = std::sregex_iterator(line.begin(), line.end(), call);
           it != std::sregex_iterator(); ++it) {
        const std::string called = (*it)[3];
        const bool global = (*it)[2].matched;
        const bool system =
            system_calls.contains(called) || (global && !computing.contains(called));
        EXPECT_FALSE(system) << name << ":" << number << " calls " << called
                             << " outside the table: " << line;
      }
    }
  }
  EXPECT_GE(scanned, 2) << "no terminal file was found in " << folder;
}

TEST(TerminalCallTable, EveryEntryIsNamedOnce) {
  const auto names = terminal_calls::call_names();
  const std::set<std::string_view> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), names.size());
  for (const char* needed :
       {"write", "read", "poll", "ioctl", "tcgetattr", "tcsetattr", "isatty", "sigaction"}) {
    EXPECT_TRUE(distinct.contains(needed)) << needed;
  }
  EXPECT_THROW(FaultPlan({{"pwrite", 1, EIO}}), std::invalid_argument);
}

// A fault fails exactly the nth call of its entry, with its error and the entry's own answer, and
// does not make it; close, which the system carries out whatever it answers, is made.
TEST(TerminalCallTable, AFaultFailsExactlyItsCall) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    FaultPlan plan({{"write", 2, ENOSPC}, {"isatty", 1, EBADF}, {"close", 1, EIO}});
    EXPECT_EQ(calls.write(ends[1], "a", 1), 1);
    errno = 0;
    EXPECT_EQ(calls.write(ends[1], "b", 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(calls.write(ends[1], "c", 1), 1);
    errno = 0;
    EXPECT_EQ(calls.isatty(ends[0]), 0);  // isatty answers 0, not -1
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(calls.close(ends[1]), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(plan.count("write"), 3);
    EXPECT_TRUE(plan.all_fired());
  }
  char bytes[4] = {};
  EXPECT_EQ(::read(ends[0], bytes, sizeof bytes), 2) << "the failed write reached the pipe";
  EXPECT_EQ(std::string(bytes, 2), "ac");
  EXPECT_EQ(::fcntl(ends[1], F_GETFD), -1) << "the failed close did not close";
  ::close(ends[0]);
}

}  // namespace
}  // namespace varnhol
