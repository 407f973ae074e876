// The slot file test helpers that need POSIX: descriptors, forked children, file modes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "processes.hpp"
#include "savefile_helpers.hpp"

namespace varnhol::testing {

int open_descriptor_count() {
  int count = 0;
  // The listing holds a descriptor of its own while it runs, and that one is counted too. It adds
  // one to each count alike, so the difference between two counts is exact.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

std::string in_child(const std::function<std::string()>& access, bool unprivileged) {
  int report_pipe[2];
  if (::pipe(report_pipe) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report_pipe[0]);
    std::string report;
    // When dropping the rights is refused, `access` is not run at all and the refusal becomes the
    // report.
    if (const auto refused = unprivileged ? drop_to_nobody() : std::nullopt) {
      report = *refused;
    } else {
      try {
        report = access();
      } catch (const Failure& failure) {
        report = std::string("Failure: ") + failure.what();
      } catch (const std::exception& error) {
        report = std::string("exception: ") + error.what();
      }
    }
    std::size_t done = 0;
    // One write may take only part of a long report, so the rest is sent from where it stopped.
    while (done < report.size()) {
      const ssize_t put = ::write(report_pipe[1], report.data() + done, report.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::_exit(0);  // no gtest teardown, no leak check in the child
  }
  ::close(report_pipe[1]);
  std::string report;
  char buffer[512];
  ssize_t got;
  // The read gives 0 only when no write end is left open, which is why the parent closed its own
  // copy first. A read broken off by a signal is made again.
  while ((got = ::read(report_pipe[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report_pipe[0]);
  // Waiting comes after reading: a child whose report overfills the pipe would block in its write
  // and never exit.
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the child process died (status " << status << ") after: " << report;
  }
  return report;
}

void open_to_everyone(const std::string& directory) {
  ASSERT_EQ(::chmod(directory.c_str(), 0755), 0) << std::strerror(errno);
}

}  // namespace varnhol::testing
