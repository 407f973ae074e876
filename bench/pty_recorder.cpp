#include "pty_recorder.hpp"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace varnhol::bench {

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void start_child(const Program& program) {
  // Only what the measured programs look at: the terminal type and a UTF-8 locale, no size
  // variables (curses would take them over the terminal's own size), no colour opt-outs.
  for (const char* name :
       {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE", "LINES", "COLUMNS", "NO_COLOR", "ESCDELAY",
        "TMUX", "NCURSES_ASSUMED_COLORS", "NEWT_COLORS", "DIALOGRC"}) {
    ::unsetenv(name);
  }
  ::setenv("TERM", program.terminal_type.c_str(), 1);
  ::setenv("LANG", "C.UTF-8", 1);
  std::vector<char*> arguments;
  for (const auto& argument : program.arguments)
    arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  ::execvp(arguments[0], arguments.data());
  ::_exit(127);
}

// Reads until the output has been quiet for `quiet_ms` after its last byte (or, with nothing
// written yet, until `limit_ms`), or until the program has closed the terminal.
bool collect(int master, Segment& segment, ScreenModel& screen, Clock::time_point since,
             const Timing& timing) {
  bool any = false;
  for (;;) {
    const double now = milliseconds_since(since);
    const double deadline = any ? segment.last_byte_ms + timing.quiet_ms : timing.limit_ms;
    if (now >= deadline) return true;
    pollfd wait{master, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(deadline - now) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[65536];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      return false;  // EIO: the program has gone
    }
    segment.last_byte_ms = milliseconds_since(since);
    segment.bytes.append(buffer, static_cast<std::size_t>(got));
    screen.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    any = true;
  }
}

// Starts `program` on a new 80x25 pseudo-terminal; gives the child and the master's descriptor.
pid_t start_on_terminal(const Program& program, int& master) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) throw std::runtime_error("forkpty failed");
  if (child == 0) start_child(program);
  return child;
}

long resident_high_water_kib(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

}  // namespace

Recording record(const Program& program, const std::vector<Key>& keys, const Timing& timing) {
  Recording recording;
  ScreenModel screen(25, 80);
  int master = -1;
  const auto started = Clock::now();
  const pid_t child = start_on_terminal(program, master);

  bool open = true;
  {
    Segment segment;
    segment.label = "start";
    segment.before = screen;
    open = collect(master, segment, screen, started, timing);
    segment.after = screen;
    recording.segments.push_back(std::move(segment));
    recording.peak_kib = std::max(recording.peak_kib, resident_high_water_kib(child));
  }
  for (const Key& key : keys) {
    if (!open) break;
    Segment segment;
    segment.label = key.name;
    segment.before = screen;
    const std::string& bytes = screen.application_cursor_keys() ? key.application_bytes : key.bytes;
    const auto sent = Clock::now();
    if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) break;
    open = collect(master, segment, screen, sent, Timing{timing.key_quiet_ms, 0, timing.limit_ms});
    segment.after = screen;
    recording.segments.push_back(std::move(segment));
    if (open) recording.peak_kib = std::max(recording.peak_kib, resident_high_water_kib(child));
  }
  // The last key ends the program: give it a moment to go, then make sure it has.
  const auto ending = Clock::now();
  int status = 0;
  pid_t done = 0;
  while ((done = ::wait4(child, &status, WNOHANG, &recording.usage)) == 0 &&
         milliseconds_since(ending) < timing.limit_ms) {
    Segment rest;
    ScreenModel ignored = screen;
    if (!collect(master, rest, ignored, Clock::now(), Timing{50, 50, 50})) {
      ::usleep(1000);
    }
  }
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::wait4(child, &status, 0, &recording.usage);
  } else {
    recording.ended = true;
  }
  recording.status = status;
  ::close(master);
  return recording;
}

double paste_drain_ms(const Program& program, const std::string& paste, const Timing& timing) {
  ScreenModel screen(25, 80);
  int master = -1;
  const auto started = Clock::now();
  const pid_t child = start_on_terminal(program, master);
  Segment first;
  collect(master, first, screen, started, timing);

  // The terminal takes the paste as fast as the program reads it; what the program draws
  // meanwhile is read away so that it never waits on a full terminal.
  const auto sent = Clock::now();
  std::size_t written = 0;
  bool open = true;
  while (open && milliseconds_since(sent) < timing.limit_ms) {
    pollfd wait{master, static_cast<short>(POLLIN | (written < paste.size() ? POLLOUT : 0)), 0};
    if (::poll(&wait, 1, 100) <= 0) continue;
    if ((wait.revents & POLLIN) != 0) {
      char buffer[65536];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got <= 0 && !(got < 0 && errno == EINTR)) open = false;
    }
    if ((wait.revents & POLLOUT) != 0 && written < paste.size()) {
      const ssize_t put = ::write(master, paste.data() + written,
                                  std::min<std::size_t>(paste.size() - written, 512));
      if (put > 0) written += static_cast<std::size_t>(put);
    }
    if ((wait.revents & (POLLHUP | POLLERR)) != 0) open = false;
  }
  const double drained = milliseconds_since(sent);
  int status = 0;
  if (::waitpid(child, &status, WNOHANG) == 0) {
    ::usleep(200000);
    if (::waitpid(child, &status, WNOHANG) == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ::close(master);
      return -1;
    }
  }
  ::close(master);
  return open ? -1 : drained;
}

}  // namespace varnhol::bench
