/*
 * Binds each name in the table to a system function, directly or through a thin wrapper where the
 * signature or flags have to be fixed. The same names are then listed for the fault plan, so a
 * planned fault and the entry it fails are matched by one spelling.
 */
#include "screen/terminal_calls_posix.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>

namespace varnhol::terminal_calls {

namespace {
// Shared by planned_error() and call_table(), which must name the same table for a plan to reach
// these entries.
constexpr std::string_view table_name = "terminal";
}  // namespace

std::optional<int> planned_error(std::string_view call) {
  return faults::planned_error(table_name, call);
}

// ::open is variadic, so this gives the entry a fixed signature. No mode is passed, so `flags`
// must not include O_CREAT.
int open_file(const char* path, int flags) { return ::open(path, flags); }
int control(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}
// pipe2 sets both flags as it creates the pipe, leaving no moment when another thread's fork and
// exec could inherit the ends.
int make_pipe(int* ends) { return ::pipe2(ends, O_NONBLOCK | O_CLOEXEC); }

// System call table.
constinit const Table calls{
    .write = {"write", ::write},
    .read = {"read", ::read},
    .poll = {"poll", ::poll},
    .ioctl = {"ioctl", control},
    .tcgetattr = {"tcgetattr", ::tcgetattr},
    .tcsetattr = {"tcsetattr", ::tcsetattr},
    .isatty = {"isatty", ::isatty, false, 0},
    .sigaction = {"sigaction", ::sigaction},
    .sigprocmask = {"sigprocmask", ::sigprocmask},
    .fstat = {"fstat", ::fstat},
    .open = {"open", open_file},
    .close = {"close", ::close, true},
    .pipe = {"pipe", make_pipe},
};

// End of the system call table.

std::span<const std::string_view> call_names() {
  // Static because the returned span only points at the array. A new table entry must be added
  // here too, in table order.
  static const std::array names{calls.write.name,  calls.read.name,      calls.poll.name,
                                calls.ioctl.name,  calls.tcgetattr.name, calls.tcsetattr.name,
                                calls.isatty.name, calls.sigaction.name, calls.sigprocmask.name,
                                calls.fstat.name,  calls.open.name,      calls.close.name,
                                calls.pipe.name};
  return names;
}

faults::CallTable call_table() { return {table_name, call_names()}; }

}  // namespace varnhol::terminal_calls
