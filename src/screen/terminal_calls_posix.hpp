// The POSIX terminal's system calls. The terminal code (terminal_posix.cpp) reaches the terminal
// and the signals only through this table, one entry per call it makes, so that a test can fail
// any one of them as the system would (-1, or 0 for isatty, with errno set), the restore's and the
// fatal-signal handler's calls too; the program itself runs with the system's calls in every entry.
// What the terminfo library calls itself, reading the description, is not in it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <csignal>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tables/fault_plan.hpp"
#include "tables/system_call.hpp"

namespace varnhol::terminal_calls {

// For the table's entries, at every call: what the shared fault plan gives for this table.
std::optional<int> planned_error(std::string_view call);

template <typename Function>
using SystemCall = faults::SystemCall<planned_error, Function>;

int open_file(const char* path, int flags);
int control(int fd, unsigned long request, void* argument);  // ioctl with one argument
int make_pipe(int* ends);

struct Table {
  SystemCall<ssize_t(int, const void*, std::size_t)> write;
  SystemCall<ssize_t(int, void*, std::size_t)> read;
  SystemCall<int(pollfd*, nfds_t, int)> poll;
  SystemCall<int(int, unsigned long, void*)> ioctl;
  SystemCall<int(int, termios*)> tcgetattr;
  SystemCall<int(int, int, const termios*)> tcsetattr;
  SystemCall<int(int)> isatty;
  SystemCall<int(int, const struct sigaction*, struct sigaction*)> sigaction;
  SystemCall<int(int, const sigset_t*, sigset_t*)> sigprocmask;
  SystemCall<int(int, struct stat*)> fstat;
  SystemCall<int(const char*, int)> open;
  SystemCall<int(int)> close;
  SystemCall<int(int*)> pipe;  // both ends non-blocking, closed on exec
};

// The table, with the system's calls.
extern const Table calls;

// The names of the entries, in table order ("write", "read", "poll", ...).
std::span<const std::string_view> call_names();

faults::CallTable call_table();

// A fault plan for the terminal's table.
class FaultPlan : public faults::FaultPlan {
 public:
  using Fault = faults::FaultPlan::Fault;
  explicit FaultPlan(std::vector<Fault> faults = {})
      : faults::FaultPlan(call_table(), std::move(faults)) {}
};

}  // namespace varnhol::terminal_calls
