#include "tmux_session.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace varnhol::e2e {

namespace {

constexpr const char* session_name = "e2e";
constexpr auto poll_interval = 15ms;
constexpr auto settle_time = 120ms;

// A word for the shell, in single quotes.
std::string shell_word(const std::string& word) {
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string without_final_newline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

TmuxSession::TmuxSession(std::vector<std::string> command, SessionOptions options)
    : options_(std::move(options)) {
  // The wrapper: fixed locale and terminal type, the modes before and after, the exit status.
  // Ctrl+C and Ctrl+\ reach the whole foreground group; the wrapper catches them (a caught
  // signal is default again in the program) so that it lives on to record the status. Its own
  // report of a death by signal ("Quit") goes nowhere; only the program itself gets the pane as
  // its standard error, so the pane shows only what the program wrote.
  std::string script;
  script += "trap ':' INT TERM QUIT\n";
  script += "ulimit -c 0\n";
  script += "unset NO_COLOR ESCDELAY TMUX LINES COLUMNS\n";
  script += "export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=" + shell_word(options_.term) + "\n";
  for (const auto& [name, value] : options_.environment) {
    script += "export " + name + "=" + shell_word(value) + "\n";
  }
  script += std::string("printf '\\033]2;%s\\033\\\\' ") + shell_word(initial_title) + "\n";
  script += "stty -a > " + shell_word(file("stty_before")) + "\n";
  script +=
      "cd " +
      shell_word(options_.working_directory.empty() ? directory() : options_.working_directory) +
      "\n";
  // As an interactive shell does, job control runs the program in a process group of its own,
  // where Ctrl+Z can stop it; the wrapper then waits to be told to continue it.
  if (options_.job_control) script += "set -m\n";
  script += "exec 3>&2 2>/dev/null\n";
  if (options_.ignore_hangup) {
    // Ignoring the hang-up, the program exits normally when its terminal goes, and a sanitizer
    // build then checks for leaks: the checker stops the process with SIGSTOP, which the
    // hang-up's late SIGCONT can cancel, leaving the checker waiting and the process yielding in
    // a loop for good. That is no fault of the program, so such a run has no leak check.
    script += "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n";
  }
  std::string start = options_.ignore_hangup ? "trap \"\" HUP; " : "";
  start += "exec 2>&3 3>&-; echo $$ > \"$0\"; exec \"$@\"";
  script += "sh -c " + shell_word(start) + " " + shell_word(file("program.pid"));
  for (const auto& word : command) script += " " + shell_word(word);
  if (!options_.standard_input.empty()) script += " < " + shell_word(options_.standard_input);
  if (!options_.standard_output.empty()) script += " > " + shell_word(options_.standard_output);
  script += "\n";
  script += "status=$?\n";
  if (options_.job_control) {
    script += "while [ $status = 148 ]; do\n";  // stopped by SIGTSTP
    script += "  stty -a > " + shell_word(file("stty_stopped.part")) + "\n";
    script += "  mv " + shell_word(file("stty_stopped.part")) + " " +
              shell_word(file("stty_stopped")) + "\n";
    script += "  while [ ! -e " + shell_word(file("continue")) + " ]; do sleep 0.02; done\n";
    script +=
        "  rm -f " + shell_word(file("continue")) + " " + shell_word(file("stty_stopped")) + "\n";
    script += "  fg > /dev/null\n";
    script += "  status=$?\n";
    script += "done\n";
  }
  script += "echo $status > " + shell_word(file("status.part")) + "\n";
  script += "mv " + shell_word(file("status.part")) + " " + shell_word(file("status")) + "\n";
  script += "stty -a > " + shell_word(file("stty_after")) + "\n";
  script += "exec sleep 600\n";
  {
    std::ofstream out(file("run.sh"));
    out << script;
    if (!out) throw std::runtime_error("cannot write the wrapper script");
  }

  const CommandResult started = run_command({"tmux",
                                             "-S",
                                             file("sock"),
                                             "-f",
                                             "/dev/null",
                                             "new-session",
                                             "-d",
                                             "-s",
                                             session_name,
                                             "-x",
                                             std::to_string(options_.columns),
                                             "-y",
                                             std::to_string(options_.rows),
                                             "-c",
                                             directory(),
                                             "-e",
                                             "LANG=C.UTF-8",
                                             "-e",
                                             "LC_ALL=C.UTF-8",
                                             "-e",
                                             "TERM=" + options_.term,
                                             "sh",
                                             file("run.sh")},
                                            false);
  if (started.status != 0) {
    throw std::runtime_error("tmux could not start a session (is tmux installed?)");
  }
  server_started_ = true;
}

TmuxSession::~TmuxSession() {
  if (!server_started_) return;
  std::optional<pid_t> pid;
  if (const auto text = read_text_file(file("program.pid")); text && !text->empty()) {
    pid = static_cast<pid_t>(std::atol(text->c_str()));
  }
  run_command({"tmux", "-S", file("sock"), "kill-server"}, true);
  // The hang-up ends the program; one that outlives it is ended here, by its own id.
  if (pid && *pid > 0) {
    for (auto waited = 0ms; process_running(*pid) && waited < 5s; waited += poll_interval) {
      std::this_thread::sleep_for(poll_interval);
    }
    if (process_running(*pid)) ::kill(*pid, SIGKILL);
  }
}

std::vector<std::string> TmuxSession::tmux(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), {"tmux", "-S", directory_.path() + "/sock"});
  return arguments;
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments{"send-keys", "-t", session_name};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  run_command(tmux(arguments), false);
}

void TmuxSession::send_text(const std::string& text) {
  run_command(tmux({"send-keys", "-t", session_name, "-l", text}), false);
}

void TmuxSession::resize(int columns, int rows) {
  run_command(tmux({"resize-window", "-t", session_name, "-x", std::to_string(columns), "-y",
                    std::to_string(rows)}),
              false);
  options_.columns = columns;
  options_.rows = rows;
}

void TmuxSession::kill_pane() { run_command(tmux({"kill-pane", "-t", session_name}), false); }

PaneCapture TmuxSession::capture() const {
  const CommandResult result =
      run_command(tmux({"capture-pane", "-p", "-e", "-N", "-t", session_name}), true);
  return PaneCapture(result.output, options_.rows, options_.columns);
}

PaneCapture TmuxSession::wait_for(const std::function<bool(const PaneCapture&)>& done,
                                  const std::string& what, std::chrono::milliseconds deadline) {
  const auto start = std::chrono::steady_clock::now();
  PaneCapture last = capture();
  auto unchanged_since = std::chrono::steady_clock::now();
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now - unchanged_since >= settle_time && done(last)) return last;
    if (now - start >= deadline) break;
    std::this_thread::sleep_for(poll_interval);
    PaneCapture next = capture();
    if (!(next == last)) {
      last = std::move(next);
      unchanged_since = std::chrono::steady_clock::now();
    }
  }
  ADD_FAILURE() << "timed out waiting for " << what << "; the screen:\n" << last.text();
  return last;
}

PaneCapture TmuxSession::wait_for_text(const std::string& text,
                                       std::chrono::milliseconds deadline) {
  return wait_for([&text](const PaneCapture& screen) { return screen.contains(text); },
                  "\"" + text + "\"", deadline);
}

std::string TmuxSession::display(const std::string& format) const {
  return without_final_newline(
      run_command(tmux({"display-message", "-p", "-t", session_name, format}), true).output);
}

bool TmuxSession::has_exited() const { return testing::file_exists(file("status")); }

std::optional<int> TmuxSession::wait_for_exit(std::chrono::milliseconds deadline) {
  const auto start = std::chrono::steady_clock::now();
  while (!has_exited()) {
    if (std::chrono::steady_clock::now() - start >= deadline) {
      ADD_FAILURE() << "the program did not end; the screen:\n" << capture().text();
      return std::nullopt;
    }
    std::this_thread::sleep_for(poll_interval);
  }
  const auto text = read_text_file(file("status"));
  return text ? std::optional<int>(std::atoi(text->c_str())) : std::nullopt;
}

pid_t TmuxSession::program_pid(std::chrono::milliseconds deadline) const {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const auto text = read_text_file(file("program.pid"));
    if (text && !text->empty() && text->back() == '\n') {
      return static_cast<pid_t>(std::atol(text->c_str()));
    }
    if (std::chrono::steady_clock::now() - start >= deadline) {
      ADD_FAILURE() << "the program's process id was never recorded";
      return -1;
    }
    std::this_thread::sleep_for(poll_interval);
  }
}

std::string TmuxSession::modes_before() const {
  return read_text_file(file("stty_before")).value_or("");
}

std::string TmuxSession::modes_after(std::chrono::milliseconds deadline) const {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // stty writes its report in one go; the last line ends with a line break.
    const auto text = read_text_file(file("stty_after"));
    if (text && !text->empty() && text->back() == '\n') return *text;
    if (std::chrono::steady_clock::now() - start >= deadline) {
      ADD_FAILURE() << "the terminal's modes after the program were never recorded";
      return {};
    }
    std::this_thread::sleep_for(poll_interval);
  }
}

std::optional<std::string> TmuxSession::wait_until_stopped(std::chrono::milliseconds deadline) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (const auto text = read_text_file(file("stty_stopped"))) return text;
    if (has_exited() || std::chrono::steady_clock::now() - start >= deadline) {
      ADD_FAILURE() << "the program did not stop; the screen:\n" << capture().text();
      return std::nullopt;
    }
    std::this_thread::sleep_for(poll_interval);
  }
}

void TmuxSession::continue_program() { std::ofstream(file("continue")) << "\n"; }

std::string TmuxSession::modes_now() const {
  return run_command({"stty", "-a", "-F", pane_tty()}, true).output;
}

}  // namespace varnhol::e2e
