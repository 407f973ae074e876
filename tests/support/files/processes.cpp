/*
 * Starts programs with fork and exec, collects what they write, and reads the state of running
 * processes from /proc. run_command() is the plain case with a single pipe; run_child() adds a
 * pseudo-terminal, a target for each stream and a poll loop over all sources. Both drain the
 * output before they wait for the child, since a child blocked on a full pipe would never end.
 * process_state(), processor_ticks() and child_named() rest on stat_fields(), whose empty list
 * stands for a process that is gone.
 */
#include "processes.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace varnhol::testing {

namespace {

// The pointers lead into the caller's strings, which must stay alive and unchanged until exec. The
// closing null is what exec stops at.
std::vector<char*> argv_of(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// A death by SIGKILL, signal 9, gives 137, as a shell would report it.
int exit_code_of(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int waited_status(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Appends what one read gives; false at the end (a pseudo-terminal's master answers EIO once the
// child has gone).
bool read_some(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
}

struct Terminal {
  int master = -1;
  std::string slave_name;
};

std::optional<Terminal> open_terminal() {
  // O_NOCTTY keeps the terminal from becoming the tests' own controlling terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return std::nullopt;
  // The slave cannot be opened until it is unlocked. ptsname() points to a static buffer, so the
  // name is copied into the result at once.
  const char* name =
      ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
  if (name == nullptr) {
    ::close(master);
    return std::nullopt;
  }
  return Terminal{master, name};
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& arguments, bool quiet) {
  int output[2];
  // Close-on-exec applies to these descriptors but not to the copies dup2() makes, so the program
  // keeps only its standard streams.
  if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> words = arguments;
  const std::vector<char*> argv = argv_of(words);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    if (quiet) ::dup2(null, STDERR_FILENO);
    ::unsetenv("TMUX");  // tests started from inside tmux still get a server of their own
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(output[1]);
  CommandResult result;
  while (read_some(output[0], result.output)) {
  }
  ::close(output[0]);
  const int status = waited_status(child);
  // Unlike exit_code_of(), a death by signal gives -1 here.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::optional<ChildOutcome> run_child(const ChildRun& run) {
  std::optional<Terminal> terminal;
  termios modes_before{};
  if (run.in == Stream::Terminal || run.out == Stream::Terminal || run.err == Stream::Terminal) {
    terminal = open_terminal();
    if (!terminal) return std::nullopt;
  }
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return std::nullopt;
  std::vector<std::string> words = run.arguments;
  const std::vector<char*> argv = argv_of(words);

  // The child tells when its terminal is set up, so that the modes before are read from it, and
  // goes on once they have been.
  int ready[2];
  int go[2];
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::setsid();
    int slave = -1;
    if (terminal) {
      // This works only after setsid(): a session leader without a terminal gets the first one it
      // opens, unless O_NOCTTY is given.
      slave = ::open(terminal->slave_name.c_str(), O_RDWR);  // the controlling terminal
      const winsize size{static_cast<unsigned short>(run.rows),
                         static_cast<unsigned short>(run.columns), 0, 0};
      ::ioctl(slave, TIOCSWINSZ, &size);
      char byte = 0;
      // Reports that the terminal is ready, then blocks until the parent has read its modes.
      // Without the wait the program could change them first.
      if (::write(ready[1], "", 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(125);
    }
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(go[0]);
    ::close(go[1]);
    const int null = ::open("/dev/null", O_RDWR);
    const int full = ::open("/dev/full", O_WRONLY);
    // Opened before the chdir() below, so a relative out_file counts from the tests' directory,
    // while a relative program path counts from run.directory.
    const int file = run.out == Stream::File
                         ? ::open(run.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                         : -1;
    // With no reader left, a write raises SIGPIPE, or fails with EPIPE where that signal is
    // ignored.
    int gone_reader[2] = {-1, -1};
    if ((run.out == Stream::GoneReader || run.err == Stream::GoneReader) &&
        ::pipe(gone_reader) == 0) {
      ::close(gone_reader[0]);
    }
    const auto chosen = [&](Stream stream, int pipe_end) {
      return stream == Stream::Terminal     ? slave
             : stream == Stream::Pipe       ? pipe_end
             : stream == Stream::Full       ? full
             : stream == Stream::File       ? file
             : stream == Stream::GoneReader ? gone_reader[1]
                                            : null;
    };
    ::dup2(run.in == Stream::Terminal ? slave : null, STDIN_FILENO);
    ::dup2(chosen(run.out, out_pipe[1]), STDOUT_FILENO);
    ::dup2(chosen(run.err, err_pipe[1]), STDERR_FILENO);
    for (const auto& [name, value] : run.environment) ::setenv(name.c_str(), value.c_str(), 1);
    for (const auto& name : run.unset) ::unsetenv(name.c_str());
    // Ignored signals stay ignored across exec, so this choice reaches the program.
    if (run.pipe_signal_ignored) ::signal(SIGPIPE, *run.pipe_signal_ignored ? SIG_IGN : SIG_DFL);
    if (!run.directory.empty() && ::chdir(run.directory.c_str()) != 0) ::_exit(126);
    ::alarm(30);  // a program that waits for keys it will never get is killed, not waited for
    if (run.function) {
      if (slave > STDERR_FILENO) ::close(slave);
      ::_exit(run.function());
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(ready[1]);
  char byte = 0;
  // The parent's copy of the writing end is closed by now, so if the child dies before reporting,
  // this read ends instead of blocking.
  if (terminal && ::read(ready[0], &byte, 1) == 1) ::tcgetattr(terminal->master, &modes_before);
  ::close(ready[0]);
  if (terminal && ::write(go[1], "", 1) != 1) ::kill(pid, SIGKILL);
  ::close(go[0]);
  ::close(go[1]);

  ChildOutcome outcome;
  std::vector<pollfd> open{{err_pipe[0], POLLIN, 0}, {out_pipe[0], POLLIN, 0}};
  if (terminal) open.push_back({terminal->master, POLLIN, 0});
  // With neither an answer nor a signal to send, there is nothing to look for.
  bool answered = run.answer.empty() && run.signal_after == 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!open.empty()) {
    // The timeout of 100 ms lets the deadline below be checked even when the child stays silent.
    if (::poll(open.data(), open.size(), 100) < 0 && errno != EINTR) break;
    // Goes backwards, so that erasing an entry does not shift those still to be visited.
    for (std::size_t k = open.size(); k-- > 0;) {
      // A hang-up counts too: read_some() then takes what is left, and the source is dropped once
      // a read finds the end.
      if ((open[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const int fd = open[k].fd;
      std::string& text = fd == err_pipe[0]   ? outcome.err
                          : fd == out_pipe[0] ? outcome.out
                                              : outcome.terminal;
      if (!read_some(fd, text)) open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
    }
    // Searches everything received so far, so a marker split over two reads is still found.
    if (!answered && outcome.terminal.find(run.answer_after) != std::string::npos) {
      answered = ::write(terminal->master, run.answer.data(), run.answer.size()) ==
                 static_cast<ssize_t>(run.answer.size());
      if (answered && run.signal_after != 0) ::kill(pid, run.signal_after);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
  }
  outcome.exit_code = exit_code_of(waited_status(pid));
  // The terminal does not tell streams apart, so this includes standard error if that went there
  // too.
  if (run.out == Stream::Terminal) outcome.out = outcome.terminal;
  if (terminal) {
    termios modes_after{};
    ::tcgetattr(terminal->master, &modes_after);
    // Compares the whole structures, so a changed flag or control character counts. The master
    // stays open until here because the modes are read through it.
    outcome.modes_kept = std::memcmp(&modes_before, &modes_after, sizeof modes_after) == 0;
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  if (terminal) ::close(terminal->master);
  return outcome;
}

bool running_as_root() { return ::geteuid() == 0; }

std::optional<std::string> drop_to_nobody() {
  if (!running_as_root()) return std::nullopt;
  // The user id goes last: once it is dropped, the process may no longer change its groups.
  if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
    return std::string("cannot drop to uid 65534: ") + std::strerror(errno);
  }
  return std::nullopt;
}

std::vector<std::string> as_unprivileged_user(std::vector<std::string> arguments) {
  if (!running_as_root()) return arguments;
  // setpriv replaces itself with the command, so the process id and exit status are the command's
  // own.
  std::vector<std::string> command{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::optional<std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file inserts nothing and still gives an empty string, not nullopt.
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> stat_fields(pid_t pid) {
  std::vector<std::string> fields;
  const auto stat = read_text_file("/proc/" + std::to_string(pid) + "/stat");
  // "pid (comm) S ...": the name may hold blanks and parentheses, so the fields follow the last.
  if (!stat || stat->rfind(')') == std::string::npos) return fields;
  // Field n of the file lands at index n - 3. "42 (a) b) S 1" is cut after the last parenthesis
  // and gives "S" and "1".
  std::istringstream words(stat->substr(stat->rfind(')') + 1));
  for (std::string word; words >> word;) fields.push_back(word);
  return fields;
}

char process_state(pid_t pid) {
  const auto fields = stat_fields(pid);
  return fields.empty() ? 'X' : fields[0][0];
}

bool process_running(pid_t pid) {
  const char state = process_state(pid);
  return state != 'Z' && state != 'X';
}

long processor_ticks(pid_t pid) {
  const auto fields = stat_fields(pid);
  // stime, field 15, is at index 12, so 13 entries are needed.
  if (fields.size() < 13) return -1;
  return std::stol(fields[11]) + std::stol(fields[12]);
}

long bytes_read(pid_t pid) {
  const auto io = read_text_file("/proc/" + std::to_string(pid) + "/io");
  if (!io || io->rfind("rchar: ", 0) != 0) return -1;
  // Skips the 7 characters of "rchar: "; stol() stops at the line break.
  return std::stol(io->substr(7));
}

std::optional<pid_t> child_named(pid_t parent, const std::string& name) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string number = entry.path().filename().string();
    // Only the all-digit names in /proc are processes.
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::stol(number));
    const auto fields = stat_fields(pid);
    if (fields.size() < 2 || std::stol(fields[1]) != parent) continue;
    // comm ends in a line break, and the kernel keeps at most 15 characters of a process's name
    // there, so a longer `name` finds nothing. A process that ended meanwhile gives nullopt, which
    // compares unequal.
    if (read_text_file(entry.path().string() + "/comm") == name + "\n") return pid;
  }
  return std::nullopt;
}

}  // namespace varnhol::testing
