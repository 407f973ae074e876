// Other processes as the tests see them: commands run and their output read, the real program on
// a pseudo-terminal of its own, a child that drops to an unprivileged user, and what /proc tells
// of a running process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnhol::testing {

struct CommandResult {
  int status = -1;  // the exit code, or -1 when the command did not exit normally
  std::string output;
};

// Runs a command (no shell, looked up in PATH) with standard input from /dev/null and collects
// its standard output; `quiet` sends its standard error to /dev/null too.
CommandResult run_command(const std::vector<std::string>& arguments, bool quiet = false);

// Where a child's standard streams go. An input from a pipe or a file reads /dev/null. A gone
// reader is a pipe whose reading end was closed before the child started.
enum class Stream { Null, Pipe, Terminal, Full, File, GoneReader };

struct ChildRun {
  std::vector<std::string> arguments;  // the first is the program's path
  Stream in = Stream::Null;
  Stream out = Stream::Pipe;
  Stream err = Stream::Pipe;
  std::string out_file;                                          // created for Stream::File
  std::vector<std::pair<std::string, std::string>> environment;  // set for the child
  std::vector<std::string> unset;                                // removed for the child
  std::string directory;  // where it runs; where the test runs when empty
  // SIGPIPE ignored or at its default when the child starts; as the tests have it when unset.
  std::optional<bool> pipe_signal_ignored;
  // Written to the terminal once what the child wrote there contains `answer_after`, and then
  // `signal_after` sent to the child, when it is not 0.
  std::string answer_after;
  std::string answer;
  int signal_after = 0;
  int columns = 80;  // the pseudo-terminal's size
  int rows = 25;
  // Run in the child in place of the program (`arguments` is then not used), its result the exit
  // code: code of the tests' own on a terminal of its own.
  std::function<int()> function;
};

struct ChildOutcome {
  int exit_code = -1;      // 128 + the signal's number when it was killed
  std::string out;         // what reached standard output through a pipe or the terminal
  std::string err;         // what reached standard error through a pipe
  std::string terminal;    // every byte the child wrote to the terminal
  bool modes_kept = true;  // the terminal's modes at the end were those at the start
};

// Runs the child in a session of its own; a pseudo-terminal of its size, when it has one, is its
// controlling terminal. A child still running after 20 seconds is killed. Nothing when no
// pseudo-terminal could be had.
std::optional<ChildOutcome> run_child(const ChildRun& run);

// The user and group nobody.
inline constexpr uid_t nobody = 65534;
bool running_as_root();
// In a child process: a process running as root drops to nobody, since file modes stop nothing
// for root. Gives what failed, or nothing.
std::optional<std::string> drop_to_nobody();
// The command that runs `arguments` as nobody when the tests run as root; `arguments` unchanged
// otherwise.
std::vector<std::string> as_unprivileged_user(std::vector<std::string> arguments);

// Reads a whole file, or nullopt when it cannot be read.
std::optional<std::string> read_text_file(const std::string& path);

// The fields of /proc/PID/stat after the command name, from field 3 (the state) on; empty once
// the process is gone.
std::vector<std::string> stat_fields(pid_t pid);
// The state letter of /proc/PID/stat ('R', 'S', 'T', 'Z', ...), 'X' once the process is gone.
char process_state(pid_t pid);
// Whether a process with this id is still running (a zombie counts as ended).
bool process_running(pid_t pid);
// Processor time used so far, in clock ticks (utime and stime, fields 14 and 15); -1 once gone.
long processor_ticks(pid_t pid);
// Bytes the process has read so far (rchar of /proc/PID/io); -1 once it is gone.
long bytes_read(pid_t pid);
// A process named `name` whose parent is `parent` (field 4), if there is one now.
std::optional<pid_t> child_named(pid_t parent, const std::string& name);

}  // namespace varnhol::testing
