// One real program in one tmux pane, for the end-to-end tests: a private tmux server per session,
// keys sent with send-keys, the screen read with capture-pane, and the pane's state read with
// display. The server is killed when the session goes, whatever the test did.
//
// The program runs under a small shell wrapper that records the terminal's modes (`stty -a`)
// before and after it, its process id, and its exit status as the shell sees it (128 + n for a
// death by signal n), then keeps the pane open so that its last screen can still be read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pane_capture.hpp"
#include "processes.hpp"
#include "slot_files.hpp"

namespace varnhol::e2e {

using namespace std::chrono_literals;

// Long enough for a loaded machine running the sanitizer build; a poll ends as soon as it can.
inline constexpr std::chrono::milliseconds default_deadline = 20s;

// The program's path as built: each test executable defines these with the paths its build
// passes in, for the POSIX program or the Windows one.
std::string varnhol_binary();
std::string make_demo_saves_binary();

struct SessionOptions {
  int columns = 80;
  int rows = 25;
  std::string term = "tmux-256color";
  std::vector<std::pair<std::string, std::string>> environment;  // set for the program only
  std::string standard_input;     // a file to read from instead of the pane
  std::string standard_output;    // a file to write to instead of the pane
  std::string working_directory;  // the session's own directory when empty
  bool ignore_hangup = false;     // start the program with SIGHUP ignored, as nohup does (and
                                  // without a sanitizer's leak check at its exit)
  bool job_control = false;       // run it as a job of its own, which Ctrl+Z can stop
};

using testing::CommandResult;
using testing::run_command;

class TmuxSession {
 public:
  explicit TmuxSession(std::vector<std::string> command, SessionOptions options = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names ("Down", "Enter", "C-c", "F1", ...), sent in one send-keys.
  void send_keys(const std::vector<std::string>& keys);
  void send_text(const std::string& text);  // sent literally
  void resize(int columns, int rows);
  void kill_pane();

  PaneCapture capture() const;
  // Polls the screen until `done` holds for a capture that has stayed unchanged for ~120 ms.
  // On the deadline it records a test failure naming `what` and the last screen, and returns it.
  PaneCapture wait_for(const std::function<bool(const PaneCapture&)>& done, const std::string& what,
                       std::chrono::milliseconds deadline = default_deadline);
  PaneCapture wait_for_text(const std::string& text,
                            std::chrono::milliseconds deadline = default_deadline);

  // `tmux display -p FORMAT`, without the final line break.
  std::string display(const std::string& format) const;
  bool alternate_screen_on() const { return display("#{alternate_on}") == "1"; }
  bool cursor_visible() const { return display("#{cursor_flag}") == "1"; }
  std::string pane_title() const { return display("#{pane_title}"); }
  std::string pane_tty() const { return display("#{pane_tty}"); }

  // The exit status as the wrapper's shell saw it, once the program has ended; nullopt (and a
  // test failure) if it has not ended by the deadline.
  std::optional<int> wait_for_exit(std::chrono::milliseconds deadline = default_deadline);
  bool has_exited() const;
  // The program's process id (the wrapper execs it, so the id stays through setpriv).
  pid_t program_pid(std::chrono::milliseconds deadline = default_deadline) const;

  // `stty -a` in the pane before the program started and after it ended.
  std::string modes_before() const;
  std::string modes_after(std::chrono::milliseconds deadline = default_deadline) const;
  // With job control: waits until the program has stopped, and gives `stty -a` as the shell then
  // found the terminal; continue_program() has the shell bring it back to the foreground (fg).
  std::optional<std::string> wait_until_stopped(
      std::chrono::milliseconds deadline = default_deadline);
  void continue_program();

  // `stty -a` of the pane's terminal now, read from outside while the program runs.
  std::string modes_now() const;

  const std::string& directory() const { return directory_.path(); }
  // The title the wrapper gives the pane before the program starts.
  static constexpr const char* initial_title = "varnhol-e2e-pane";

 private:
  std::vector<std::string> tmux(std::vector<std::string> arguments) const;
  std::string file(const std::string& name) const { return directory_.path() + "/" + name; }

  testing::TemporaryDirectory directory_;
  SessionOptions options_;
  bool server_started_ = false;
};

using testing::as_unprivileged_user;
using testing::process_running;
using testing::read_text_file;
using testing::running_as_root;

}  // namespace varnhol::e2e
