// A library preloaded into the real program (LD_PRELOAD, Linux) that fails one call on the
// terminal as the system would: the Nth write, read, ioctl, tcgetattr, tcsetattr, isatty or poll
// on a descriptor that is a terminal (for poll: among those it waits for), or the Nth sigaction,
// answers with the call's failure (-1, or 0 for isatty) and EIO, EAGAIN, EINTR, EBADF or EINVAL
// without reaching the system: the program's own calls and those of its terminal library alike.
// glibc's tcgetattr and tcsetattr reach the system through an ioctl of their own that no
// preloaded ioctl sees, so they are taken over themselves.
//
// Told by the environment:
//   VARNHOL_TERMINAL_FAULT   "CALL:N:ERROR", e.g. "read:3:EINTR"; "CALL:N+:ERROR" fails the Nth
//                            and every later call of that kind; unset, every call goes through
//   VARNHOL_TERMINAL_RECORD  a folder: "counts" there always holds how many calls of each kind
//                            the program has made ("write 31\nread 9\n..."), and "failed" names
//                            the first call that was failed ("read 3 EINTR\n") once it has been
// The counts are rewritten after every call, so that they are whole however the program ends.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

enum Call { Write, Read, Ioctl, Tcgetattr, Tcsetattr, Isatty, Poll, Sigaction, call_kinds };
constexpr const char* call_names[call_kinds] = {"write",     "read",   "ioctl", "tcgetattr",
                                                "tcsetattr", "isatty", "poll",  "sigaction"};

struct ErrorName {
  const char* name;
  int error;
};
constexpr ErrorName error_names[] = {
    {"EIO", EIO}, {"EAGAIN", EAGAIN}, {"EINTR", EINTR}, {"EBADF", EBADF}, {"EINVAL", EINVAL}};

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using IoctlFunction = int (*)(int, unsigned long, void*);
using TcgetattrFunction = int (*)(int, termios*);
using TcsetattrFunction = int (*)(int, int, const termios*);
using IsattyFunction = int (*)(int);
using PollFunction = int (*)(pollfd*, nfds_t, int);
using SigactionFunction = int (*)(int, const struct sigaction*, struct sigaction*);

struct State {
  bool ready = false;
  WriteFunction real_write = nullptr;
  ReadFunction real_read = nullptr;
  IoctlFunction real_ioctl = nullptr;
  TcgetattrFunction real_tcgetattr = nullptr;
  TcsetattrFunction real_tcsetattr = nullptr;
  IsattyFunction real_isatty = nullptr;
  PollFunction real_poll = nullptr;
  SigactionFunction real_sigaction = nullptr;
  int fault_call = -1;
  long fault_nth = 0;
  bool fault_persists = false;  // every call from the Nth on fails
  int fault_error = 0;
  const char* fault_error_name = "";
  long counts[call_kinds] = {};
  int counts_fd = -1;
  char failed_path[4096] = {};
};
State state;

// Only what a signal handler may call runs below: the program calls write from one.
void append(char* buffer, std::size_t& at, std::size_t size, const char* text) {
  while (*text != '\0' && at + 1 < size) buffer[at++] = *text++;
}

void append_number(char* buffer, std::size_t& at, std::size_t size, long number) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0 && at + 1 < size) buffer[at++] = digits[--count];
}

void write_all(int fd, const char* bytes, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t put = state.real_write(fd, bytes + done, length - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

void record_counts() {
  if (state.counts_fd < 0) return;
  char text[256];
  std::size_t at = 0;
  for (int kind = 0; kind < call_kinds; ++kind) {
    append(text, at, sizeof text, call_names[kind]);
    append(text, at, sizeof text, " ");
    append_number(text, at, sizeof text, state.counts[kind]);
    append(text, at, sizeof text, "\n");
  }
  // Always the same length or longer, so nothing of an earlier line is left behind.
  if (::lseek(state.counts_fd, 0, SEEK_SET) == 0) write_all(state.counts_fd, text, at);
}

void record_failure(int kind) {
  const int fd = ::open(state.failed_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char text[128];
  std::size_t at = 0;
  append(text, at, sizeof text, call_names[kind]);
  append(text, at, sizeof text, " ");
  append_number(text, at, sizeof text, state.counts[kind]);
  append(text, at, sizeof text, " ");
  append(text, at, sizeof text, state.fault_error_name);
  append(text, at, sizeof text, "\n");
  write_all(fd, text, at);
  ::close(fd);
}

template <typename Function>
Function next_definition(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Another library's start-up may call before this one's has run.
void find_the_real_calls() {
  if (state.real_write != nullptr) return;
  state.real_read = next_definition<ReadFunction>("read");
  state.real_ioctl = next_definition<IoctlFunction>("ioctl");
  state.real_tcgetattr = next_definition<TcgetattrFunction>("tcgetattr");
  state.real_tcsetattr = next_definition<TcsetattrFunction>("tcsetattr");
  state.real_isatty = next_definition<IsattyFunction>("isatty");
  state.real_poll = next_definition<PollFunction>("poll");
  state.real_sigaction = next_definition<SigactionFunction>("sigaction");
  state.real_write = next_definition<WriteFunction>("write");
}

// Runs before the program's own code: the environment is read once.
__attribute__((constructor)) void prepare() {
  find_the_real_calls();

  if (const char* fault = std::getenv("VARNHOL_TERMINAL_FAULT"); fault != nullptr && *fault) {
    const char* first_colon = std::strchr(fault, ':');
    const char* second_colon = first_colon ? std::strchr(first_colon + 1, ':') : nullptr;
    if (second_colon != nullptr) {
      for (int kind = 0; kind < call_kinds; ++kind) {
        const std::size_t length = std::strlen(call_names[kind]);
        if (static_cast<std::size_t>(first_colon - fault) == length &&
            std::strncmp(fault, call_names[kind], length) == 0) {
          state.fault_call = kind;
        }
      }
      char* end = nullptr;
      state.fault_nth = std::strtol(first_colon + 1, &end, 10);
      state.fault_persists = end != nullptr && *end == '+';
      for (const ErrorName& error : error_names) {
        if (std::strcmp(second_colon + 1, error.name) == 0) {
          state.fault_error = error.error;
          state.fault_error_name = error.name;
        }
      }
    }
    if (state.fault_call < 0 || state.fault_nth < 1 || state.fault_error == 0) {
      static constexpr char refusal[] =
          "terminal_faults: VARNHOL_TERMINAL_FAULT is not CALL:N:ERROR\n";
      write_all(STDERR_FILENO, refusal, sizeof refusal - 1);
      std::_Exit(125);
    }
  }
  if (const char* folder = std::getenv("VARNHOL_TERMINAL_RECORD"); folder != nullptr && *folder) {
    char path[4096];
    std::size_t at = 0;
    append(path, at, sizeof path, folder);
    append(path, at, sizeof path, "/counts");
    path[at] = '\0';
    state.counts_fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    at = 0;
    append(state.failed_path, at, sizeof state.failed_path, folder);
    append(state.failed_path, at, sizeof state.failed_path, "/failed");
    state.failed_path[at] = '\0';
    record_counts();
  }
  state.ready = true;
}

bool is_terminal(int fd) {
  const int saved_errno = errno;
  const bool terminal = state.real_isatty(fd) == 1;
  errno = saved_errno;
  return terminal;
}

// Counts a call (on a terminal, when `on_terminal`) and tells whether it is the one to fail, with
// errno set for it.
bool counted_call_fails(int kind, bool on_terminal) {
  find_the_real_calls();
  if (!state.ready || !on_terminal) return false;
  const int saved_errno = errno;
  ++state.counts[kind];
  record_counts();
  const bool fails =
      kind == state.fault_call && (state.counts[kind] == state.fault_nth ||
                                   (state.fault_persists && state.counts[kind] > state.fault_nth));
  if (!fails) {
    errno = saved_errno;
    return false;
  }
  if (state.counts[kind] == state.fault_nth) record_failure(kind);
  errno = state.fault_error;
  return true;
}

bool counted_call_on_fd_fails(int kind, int fd) {
  find_the_real_calls();
  return state.ready && state.counts_fd != fd && counted_call_fails(kind, is_terminal(fd));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t length) {
  if (counted_call_on_fd_fails(Write, fd)) return -1;
  return state.real_write(fd, bytes, length);
}

ssize_t read(int fd, void* bytes, size_t length) {
  if (counted_call_on_fd_fails(Read, fd)) return -1;
  return state.real_read(fd, bytes, length);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (counted_call_on_fd_fails(Ioctl, fd)) return -1;
  return state.real_ioctl(fd, request, argument);
}

int tcgetattr(int fd, termios* modes) {
  if (counted_call_on_fd_fails(Tcgetattr, fd)) return -1;
  return state.real_tcgetattr(fd, modes);
}

int tcsetattr(int fd, int when, const termios* modes) {
  if (counted_call_on_fd_fails(Tcsetattr, fd)) return -1;
  return state.real_tcsetattr(fd, when, modes);
}

int isatty(int fd) {
  if (counted_call_on_fd_fails(Isatty, fd)) return 0;
  return state.real_isatty(fd);
}

int poll(pollfd* fds, nfds_t count, int timeout) {
  find_the_real_calls();
  bool on_terminal = false;
  for (nfds_t k = 0; k < count && state.ready; ++k) on_terminal |= is_terminal(fds[k].fd);
  if (counted_call_fails(Poll, on_terminal)) return -1;
  return state.real_poll(fds, count, timeout);
}

int sigaction(int signal_number, const struct sigaction* action, struct sigaction* previous) {
  if (counted_call_fails(Sigaction, true)) return -1;
  return state.real_sigaction(signal_number, action, previous);
}

}  // extern "C"
