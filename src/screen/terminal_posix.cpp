#include "screen/terminal.hpp"
// Before term.h, which names every capability as a macro (columns, lines ...).
#include "screen/terminal_drawing.hpp"
#include "screen/terminal_posix_description.hpp"

// The terminal's description through ncurses' terminfo library alone: no curses.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <term.h>
// term.h names every capability as a macro; these two would hide the window size's members.
#undef columns
#undef lines
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screen/code_page_437.hpp"
#include "screen/locale_text.hpp"
#include "screen/terminal_calls_posix.hpp"
#include "screen/terminal_posix_keys.hpp"
#include "tables/failure.hpp"
#include "tables/last_words.hpp"
#include "tables/signals_posix.hpp"

namespace varnhol {

using terminal_calls::calls;

namespace {

// How often a call on the terminal that was interrupted (EINTR) or found it busy (EAGAIN) is
// tried before its error counts. A restore tries a call that failed otherwise once more.
constexpr int attempts = 8;
constexpr int restore_tries_after_an_error = 1;

bool worth_retrying(int error) { return error == EINTR || error == EAGAIN; }

// What a restore answers when the terminal took the call but kept other modes than those set.
constexpr int kept_other_modes = -1;

// The calls below are the restore's, the fatal-signal handler's too: only what a signal handler
// may call. Each gives 0, or the error that stopped it.

// A terminal that answers EAGAIN was made non-blocking by another program that shares it: wait
// until it is ready, a moment at most.
void wait_until_ready(int fd, short events) {
  pollfd ready{fd, events, 0};
  calls.poll(&ready, 1, 100);
}

int write_retrying(int fd, const char* bytes, std::size_t length, int tries_after_an_error = 0) {
  std::size_t done = 0;
  int failures = 0;
  while (done < length) {
    const ssize_t put = calls.write(fd, bytes + done, length - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    const int error = put < 0 ? errno : EIO;
    if (!worth_retrying(error) && tries_after_an_error-- <= 0) return error;
    if (++failures >= attempts) return error;
    if (error == EAGAIN) wait_until_ready(fd, POLLOUT);
  }
  return 0;
}

int read_modes_retrying(int fd, termios& modes) {
  for (int attempt = 1;; ++attempt) {
    if (calls.tcgetattr(fd, &modes) == 0) return 0;
    const int error = errno;
    if (!worth_retrying(error) || attempt >= attempts) return error;
  }
}

bool same_modes(const termios& one, const termios& other) {
  return one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag &&
         one.c_cflag == other.c_cflag && one.c_lflag == other.c_lflag &&
         std::equal(std::begin(one.c_cc), std::end(one.c_cc), std::begin(other.c_cc)) &&
         ::cfgetispeed(&one) == ::cfgetispeed(&other) &&
         ::cfgetospeed(&one) == ::cfgetospeed(&other);
}

// Sets the modes and reads them back: tcsetattr succeeds when it could make any one change.
int apply_modes(int fd, int when, const termios& modes, int tries_after_an_error = 0) {
  int error = 0;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    if (calls.tcsetattr(fd, when, &modes) != 0) {
      error = errno;
      if (!worth_retrying(error) && tries_after_an_error-- <= 0) return error;
      continue;
    }
    termios now{};
    error = read_modes_retrying(fd, now);
    if (error != 0) {
      if (tries_after_an_error-- <= 0) return error;
      continue;
    }
    if (same_modes(now, modes)) return 0;
    error = kept_other_modes;
  }
  return error;
}

// The words for an error that the restore may meet, made before any signal can come: strerror may
// allocate and is no call for a signal handler.
struct ErrorWords {
  int error = 0;
  std::string words;
};

// What the fatal-signal handler needs, prepared while the terminal is opened: it may only write
// bytes and set the terminal's modes. The bytes are sized from the terminal's description, which
// may ask for any number of them. Only the bytes change while active, after a resize: they are
// made anew in the other of two places, and then that one is taken, so that a handler never
// reads bytes being made.
struct EmergencyRestore {
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  pid_t own_pid = 0;
  termios shell_modes{};
  std::array<std::string, 2> leave_bytes;
  volatile std::sig_atomic_t leave_bytes_taken = 0;
  const std::string& bytes() const {
    return leave_bytes[static_cast<std::size_t>(leave_bytes_taken)];
  }
  // The line that says the terminal could not be restored, up to the error's words.
  std::string modes_not_set_back;
  std::string screen_not_left;
  std::vector<ErrorWords> error_words;
};
EmergencyRestore emergency;

std::string words_for(int error) {
  return error == kept_other_modes ? std::string("the terminal kept others") : std::strerror(error);
}

// "varnhol: the terminal could not be restored: its modes could not be set back (", to which
// the handler adds the error's words and ")".
std::string line_up_to_the_error(Reason reason) {
  const std::string line =
      "varnhol: " +
      std::string(Failure(FailureKind::TerminalNotRestored, {}, reason, "\x01").what());
  return line.substr(0, line.find('\x01'));
}

void prepare_emergency_words() {
  emergency.modes_not_set_back = line_up_to_the_error(Reason::ModesNotSetBack);
  emergency.screen_not_left = line_up_to_the_error(Reason::ScreenNotLeft);
  emergency.error_words.clear();
  for (const int error : {kept_other_modes, EIO, EAGAIN, EINTR, EBADF, ENOTTY, ENXIO, EPERM, EACCES,
                          EINVAL, ENOSPC, EPIPE}) {
    emergency.error_words.push_back({error, words_for(error)});
  }
}

void append_text(char* line, std::size_t& at, std::size_t size, const char* text,
                 std::size_t length) {
  for (std::size_t k = 0; k < length && at < size; ++k) line[at++] = text[k];
}

// Says on standard error, with write(2) only, that the terminal could not be restored.
void say_not_restored(const std::string& up_to_the_error, int error) {
  char line[512];
  std::size_t at = 0;
  append_text(line, at, sizeof line, up_to_the_error.data(), up_to_the_error.size());
  bool named = false;
  for (const ErrorWords& words : emergency.error_words) {
    if (words.error != error) continue;
    append_text(line, at, sizeof line, words.words.data(), words.words.size());
    named = true;
    break;
  }
  if (!named) {
    static constexpr char prefix[] = "error ";
    append_text(line, at, sizeof line, prefix, sizeof prefix - 1);
    char digits[16];
    std::size_t count = 0;
    unsigned int number = error < 0 ? 0U : static_cast<unsigned int>(error);
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0 && count < sizeof digits);
    while (count > 0) append_text(line, at, sizeof line, &digits[--count], 1);
  }
  append_text(line, at, sizeof line, ")\n", 2);
  write_retrying(STDERR_FILENO, line, at);
}

// Set by SIGCONT: the program was stopped, and whoever had the terminal meanwhile may have left it
// in other modes.
volatile std::sig_atomic_t continued = 0;

// The self-pipe that wakes the key wait for a signal that came at any moment, before the wait or
// during it: resized, continued.
int wake_pipe[2] = {-1, -1};
volatile std::sig_atomic_t resized = 0;

void wake_the_key_wait() {
  if (wake_pipe[1] < 0) return;
  const char byte = 0;
  calls.write(wake_pipe[1], &byte, 1);  // a full pipe wakes the wait as well
}

extern "C" void note_resized(int) {
  const int saved_errno = errno;
  resized = 1;
  wake_the_key_wait();
  errno = saved_errno;
}

// The crash signals and SIGABRT, beside the deadly asynchronous ones (tables/signals_posix.hpp):
// each gets a handler that restores the terminal before the program ends by it. SIGTSTP and
// SIGCONT have handlers of their own, and so has SIGXFSZ, since the system sends it for a write
// past the file-size limit.
constexpr std::array crash_signals{SIGSYS, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

// Writes the bytes that leave the program's screen and sets the shell's modes, saying on standard
// error what could not be done; from a signal handler.
void leave_terminal_for_a_signal() {
  const int screen_error = write_retrying(emergency.fd, emergency.bytes().data(),
                                          emergency.bytes().size(), restore_tries_after_an_error);
  const int modes_error =
      apply_modes(emergency.fd, TCSAFLUSH, emergency.shell_modes, restore_tries_after_an_error);
  if (modes_error != 0) {
    say_not_restored(emergency.modes_not_set_back, modes_error);
  } else if (screen_error != 0) {
    say_not_restored(emergency.screen_not_left, screen_error);
  }
}

void set_action(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal ends the key wait, which then looks at what happened.
  calls.sigaction(signal_number, &action, nullptr);
}

extern "C" void restore_and_die(int signal_number) {
  if (emergency.active) {
    emergency.active = 0;
    leave_terminal_for_a_signal();
  }
  // A write this end waited for has said whether the edit was made: the line goes below the
  // shell's restored screen.
  const std::string_view words = last_words();
  if (!words.empty()) write_retrying(STDERR_FILENO, words.data(), words.size());
  // Blocked until the handler returns, then the default action: the exit status and any core
  // dump are the system's.
  set_action(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Ctrl+Z: the terminal goes back to the shell as it was, the program stops by the signal's own
// default action, and once continued the key wait, cut short, puts the program's modes back and
// draws everything again.
extern "C" void restore_and_stop(int signal_number) {
  const int saved_errno = errno;
  // Until the key wait has taken the terminal back, it is the shell's: a signal that ends the
  // program meanwhile (`kill %1` on the stopped job) leaves it alone.
  if (emergency.active) {
    emergency.active = 0;
    leave_terminal_for_a_signal();
  }
  set_action(signal_number, SIG_DFL);
  ::raise(signal_number);  // held while this handler runs
  sigset_t stop_signal;
  sigemptyset(&stop_signal);
  sigaddset(&stop_signal, signal_number);
  sigset_t before;
  calls.sigprocmask(SIG_UNBLOCK, &stop_signal, &before);  // the program stops here
  calls.sigprocmask(SIG_SETMASK, &before, nullptr);
  set_action(signal_number, restore_and_stop);
  continued = 1;
  wake_the_key_wait();
  errno = saved_errno;
}

// The system sends SIGXFSZ to the process itself when a write or a cut passes the file-size limit
// (SI_USER, with the program's own process id); the call then answers EFBIG, which the write
// undoes and reports. Sent by another process it ends the program like any deadly signal.
extern "C" void on_file_size_signal(int signal_number, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_USER && info->si_pid == emergency.own_pid) return;
  restore_and_die(signal_number);
}

extern "C" void note_continued(int) {
  const int saved_errno = errno;
  continued = 1;
  wake_the_key_wait();
  errno = saved_errno;
}

// A capability's bytes as they go to the terminal when written directly: a delay such as the
// "$<50>" of a vt100's clear is a wait for tputs, and written as it is it shows as text.
std::string without_padding(const char* value) {
  std::string bytes;
  for (const char* c = value; *c != '\0'; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      const char* end = c + 2;
      while ((*end >= '0' && *end <= '9') || *end == '.' || *end == '*' || *end == '/') ++end;
      if (*end == '>' && end > c + 2) {
        c = end;
        continue;
      }
    }
    bytes += *c;
  }
  return bytes;
}

bool has_capability(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

void append_capability(std::string& bytes, const char* name) {
  const char* value = tigetstr(name);
  if (has_capability(value)) bytes += without_padding(value);
}

// A terminal without an alternate screen keeps the program's last screen when it ends, and the
// cursor where the end left it, on the key line. The shell's next line gets a clean row of its
// own: the one below the screen where the window has more rows, else the last row, blanked. None
// of this on a terminal with an alternate screen, whose leaving brings the shell's screen back.
std::string clean_line_below_the_screen(int window_rows) {
  const char* place = tigetstr("cup");
  if (has_capability(tigetstr("smcup")) || !has_capability(place) || window_rows < 1) return {};
  const int row = std::min(window_rows, screen_rows + 1) - 1;  // counted from 0
  std::string bytes = without_padding(tiparm(place, row, 0));
  append_capability(bytes, "el");
  return bytes;
}

// The bytes that leave the program's modes on every end, for a window of `window_rows`: made at
// the start and after each resize.
void prepare_leave_bytes(int window_rows) {
  const std::sig_atomic_t other = 1 - emergency.leave_bytes_taken;
  std::string& bytes = emergency.leave_bytes[static_cast<std::size_t>(other)];
  bytes.clear();
  append_capability(bytes, "sgr0");
  append_capability(bytes, "cnorm");
  append_capability(bytes, "rmkx");
  append_capability(bytes, "rmcup");
  bytes += clean_line_below_the_screen(window_rows);
  emergency.leave_bytes_taken = other;
}

// The handlers the program runs with, and what stood before each, so that a start refused
// because one cannot be installed leaves every signal as it was.
struct InstalledHandler {
  int signal_number;
  struct sigaction previous;
};

// Installs `action` for the signal unless the signal was ignored when the program started (e.g.
// under nohup): it stays ignored. 0, or the error that refused it.
int install_action(int signal_number, const struct sigaction& action,
                   std::vector<InstalledHandler>& installed) {
  struct sigaction previous {};
  if (calls.sigaction(signal_number, nullptr, &previous) != 0) return errno;
  if (previous.sa_handler == SIG_IGN) return 0;
  if (calls.sigaction(signal_number, &action, nullptr) != 0) return errno;
  installed.push_back({signal_number, previous});
  return 0;
}

int install_handler(int signal_number, void (*handler)(int),
                    std::vector<InstalledHandler>& installed) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal ends the key wait, which then looks at what happened.
  return install_action(signal_number, action, installed);
}

int install_file_size_handler(std::vector<InstalledHandler>& installed) {
  struct sigaction action {};
  action.sa_sigaction = on_file_size_signal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  return install_action(SIGXFSZ, action, installed);
}

// Installs every handler that gives the terminal back, before the terminal is changed: a signal
// without one would leave it raw. A real-time signal that the system keeps to itself (EINVAL, as
// under valgrind) is left as it is; any other refusal refuses the start, with every signal as it
// was.
void install_signal_handlers() {
  std::vector<InstalledHandler> installed;
  const auto refuse = [&](int signal_number, int error) {
    for (std::size_t k = installed.size(); k-- > 0;) {  // the first one installed last
      calls.sigaction(installed[k].signal_number, &installed[k].previous, nullptr);
    }
    std::string value = std::to_string(signal_number);
    if (const char* name = ::strsignal(signal_number)) value += std::string(", ") + name;
    value += std::string(" (") + std::strerror(error) + ")";
    throw Failure(FailureKind::TerminalUnusable, {}, Reason::HandlerNotInstalled, value);
  };
  for (const int signal_number : deadly_asynchronous_signals()) {
    if (signal_number == SIGXFSZ) continue;  // its own handler, below
    const int error = install_handler(signal_number, restore_and_die, installed);
    // A real-time signal that the environment keeps for itself (EINVAL, as under valgrind) is
    // left as it is.
    if (error != 0 && !(error == EINVAL && is_real_time_signal(signal_number))) {
      refuse(signal_number, error);
    }
  }
  for (const int signal_number : crash_signals) {
    if (const int error = install_handler(signal_number, restore_and_die, installed)) {
      refuse(signal_number, error);
    }
  }
  if (const int error = install_file_size_handler(installed)) refuse(SIGXFSZ, error);
  if (const int error = install_handler(SIGTSTP, restore_and_stop, installed)) {
    refuse(SIGTSTP, error);
  }
  continued = 0;
  if (const int error = install_handler(SIGCONT, note_continued, installed)) {
    refuse(SIGCONT, error);
  }
  resized = 0;
  if (const int error = install_handler(SIGWINCH, note_resized, installed)) {
    refuse(SIGWINCH, error);
  }
  set_ends_say_last_words(true);
}

// The terminal behind a descriptor: /dev/tty is another name for the controlling terminal.
dev_t terminal_device(int fd) {
#ifdef TIOCGDEV  // Linux; elsewhere /dev/tty counts as a terminal of its own
  unsigned int device = 0;
  if (calls.ioctl(fd, TIOCGDEV, &device) == 0) return static_cast<dev_t>(device);
#endif
  struct stat info {};
  if (calls.fstat(fd, &info) != 0) return 0;
  return info.st_rdev;
}

// Where the terminfo library looks for the description of `type`, in its order: the folders of
// TERMINFO,
// ~/.terminfo, TERMINFO_DIRS (an empty entry is the system's folder) and the system's own, each
// with the subfolder named by the first letter or by its code in hex.
std::vector<std::string> description_paths(const std::string& type) {
  std::vector<std::string> folders;
  if (const char* folder = std::getenv("TERMINFO"); folder != nullptr && *folder != '\0') {
    folders.emplace_back(folder);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    folders.push_back(std::string(home) + "/.terminfo");
  }
  if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
    const std::string folder_list(list);
    std::size_t from = 0;
    for (;;) {
      const std::size_t end = folder_list.find(':', from);
      const std::string folder = folder_list.substr(from, end - from);
      folders.push_back(folder.empty() ? std::string("/usr/share/terminfo") : folder);
      if (end == std::string::npos) break;
      from = end + 1;
    }
  }
  for (const char* folder :
       {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"}) {
    folders.emplace_back(folder);
  }
  constexpr char hex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(type[0]);
  const std::string in_hex{hex[first >> 4], hex[first & 15]};
  std::vector<std::string> paths;
  for (const std::string& folder : folders) {
    for (const std::string& subfolder : {type.substr(0, 1), in_hex}) {
      std::string path = folder;
      path += '/';
      path += subfolder;
      path += '/';
      path += type;
      paths.push_back(std::move(path));
    }
  }
  return paths;
}

// The terminfo library says only that it found no usable description; errno after it may be that
// of any call it made. The first file that would be the description tells: 0 when it reads, else
// the error of opening or reading it; none when there is no such file.
std::optional<int> description_read_error(const std::string& type) {
  if (type.empty() || type.find('/') != std::string::npos || type == "." || type == "..") {
    return std::nullopt;
  }
  for (const std::string& path : description_paths(type)) {
    const int fd = calls.open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return errno;
    }
    std::array<char, 4096> bytes{};
    ssize_t got = 0;
    do {
      got = calls.read(fd, bytes.data(), bytes.size());
    } while (got < 0 && errno == EINTR);
    const int error = got < 0 ? errno : 0;
    calls.close(fd);
    return error;
  }
  return std::nullopt;
}

// Why no description of `type` could be used: an unknown type, or one whose description is there
// but cannot be read.
Failure unusable_description(const char* type) {
  if (const auto error = description_read_error(type)) {
    std::string reason = reason_text(Reason::DescriptionUnreadable, type);
    if (*error != 0) reason += std::string(" (") + std::strerror(*error) + ")";
    return Failure(FailureKind::TerminalUnusable, {}, reason);
  }
  return Failure(FailureKind::TerminalUnusable, {}, Reason::UnknownTerminalType, type);
}

// The terminal's description, read once: the start's check reads it and the terminal keeps it.
bool description_loaded = false;

// Reads the description of TERM; none, or why it cannot be used.
std::optional<Failure> load_description() {
  if (description_loaded) return std::nullopt;
  int error = 0;
  const char* type = std::getenv("TERM");
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    if (type == nullptr) return Failure(FailureKind::TermNotSet);
    if (error == 1) {
      return Failure(FailureKind::TerminalUnusable, {}, Reason::CannotPlaceTheCursor, type);
    }
    return unusable_description(type);
  }
  description_loaded = true;
  return std::nullopt;
}

// A positive number from the environment, or 0.
int number_from_environment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value > 0 && value <= INT_MAX ? static_cast<int>(value) : 0;
}

struct WindowSize {
  int rows = 0;
  int columns = 0;
};

// The window's size: LINES and COLUMNS where they are set, else what the terminal says, else what
// its description says.
WindowSize window_size() {
  WindowSize size;
  winsize window{};
  if (calls.ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0) {
    size = {window.ws_row, window.ws_col};
  }
  if (const int rows = number_from_environment("LINES")) size.rows = rows;
  if (const int columns = number_from_environment("COLUMNS")) size.columns = columns;
  if (size.rows <= 0) size.rows = tigetnum("lines") > 0 ? tigetnum("lines") : 24;
  if (size.columns <= 0) size.columns = tigetnum("cols") > 0 ? tigetnum("cols") : 80;
  return size;
}

// 0 when `fd` is a terminal; ENOTTY when it is something else (some systems answer EINVAL); or
// the error that kept the system from telling.
int terminal_check(int fd) {
  for (int attempt = 1;; ++attempt) {
    errno = 0;
    if (calls.isatty(fd) == 1) return 0;
    const int error = errno == 0 || errno == EINVAL ? ENOTTY : errno;
    if (error != EINTR || attempt >= attempts) return error;
  }
}

}  // namespace

std::optional<Failure> terminal_refusal() {
  for (const auto& [fd, not_examined] : {std::pair{STDIN_FILENO, Reason::InputNotExamined},
                                         std::pair{STDOUT_FILENO, Reason::OutputNotExamined}}) {
    const int error = terminal_check(fd);
    if (error == ENOTTY) return Failure(FailureKind::NotATerminal);
    if (error != 0) return Failure(FailureKind::NotATerminal, {}, not_examined, words_for(error));
  }
  // Keys would be read from one terminal and the screen drawn on another, and a restore would
  // copy one terminal's modes onto the other.
  if (terminal_device(STDIN_FILENO) != terminal_device(STDOUT_FILENO)) {
    return Failure(FailureKind::NotTheSameTerminal);
  }
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return Failure(FailureKind::TermNotSet);

  if (auto unusable = load_description()) return unusable;
  if (!has_capability(tigetstr("cup"))) {
    return Failure(FailureKind::TerminalUnusable, {}, Reason::CannotPlaceTheCursor, type);
  }
  // A terminal that scrolls when its last cell is written, with no way around it, cannot show
  // the screen's bottom row.
  DescriptionSequences sequences;
  TerminalTraits margins;
  margins.auto_margins = tigetflag("am") > 0;
  margins.eats_newline_glitch = tigetflag("xenl") > 0;
  if (!writes_bottom_right_cell(margins, sequences)) {
    return Failure(FailureKind::TerminalUnusable, {}, Reason::LastCellScrolls, type);
  }
  return std::nullopt;
}

// The signals' default actions end the line commands: no handler says the line, the write does.
OutsideEnds::OutsideEnds() : said_before_(ends_say_last_words()) { set_ends_say_last_words(false); }
OutsideEnds::~OutsideEnds() { set_ends_say_last_words(said_before_); }

void report_error(std::string_view message) {
  const std::string line = "varnhol: " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

std::size_t message_character(std::string_view text, char32_t& character) {
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t length = std::mbrtowc(&wide, text.data(), text.size(), &state);
  if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) return 0;
  character = static_cast<char32_t>(wide);
  return length;
}

bool clear_terminal_screen() {
  if (terminal_check(STDOUT_FILENO) != 0) return true;
  if (load_description()) return true;
  std::string sequence;
  const char* clear = tigetstr("clear");
  if (has_capability(clear)) sequence = without_padding(clear);
  return std::fwrite(sequence.data(), 1, sequence.size(), stdout) == sequence.size();
}

struct Terminal::State {
  bool started = false;
  bool utf8 = false;
  bool colour = false;
  termios program_modes{};
  WindowSize size;
  std::optional<DescriptionSequences> sequences;
  std::optional<TerminalDrawing> drawing;
  std::optional<KeyReader> keys;
  int escape_wait_ms = 100;
  std::string enter;  // the sequences that enter the program's screen, sent before it is drawn
  bool enter_sent = false;
  std::string output;
  std::optional<Grid> shown;  // what the terminal shows, when it shows the grid

  bool restored = false;

  void set_modes();
  std::optional<Failure> restore();
  void write_output();
  void show(const Grid& grid);
  void show_size_notice();
  void resume_after_stop(const Grid& grid);
  void after_signals(const Grid& grid);
  std::optional<KeyText> read_keys(const Grid& grid, InterruptedKeyWaits& interruptions);
};

namespace {

// The description's keys, as the reader takes them.
std::vector<KeyString> description_keys() {
  constexpr std::array names{"kcuu1", "kcud1", "kri",  "kind",  "kcub1", "kcuf1", "khome",
                             "kend",  "kpp",   "knp",  "kich1", "kdch1", "kf1",   "kf2",
                             "kf3",   "kf4",   "kf5",  "kf6",   "kf7",   "kf8",   "kf9",
                             "kf10",  "kf11",  "kf12", "kent"};
  std::vector<std::pair<std::string, std::string>> keys;
  for (const char* name : names) {
    const char* value = tigetstr(name);
    if (has_capability(value)) keys.emplace_back(name, value);
  }
  return key_strings(keys);
}

}  // namespace

Terminal::Terminal() : state_(std::make_unique<State>()) {
  state_->utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (const int wait = number_from_environment("ESCDELAY")) state_->escape_wait_ms = wait;

  // Every end puts these modes back; without them no end could.
  emergency.fd = STDOUT_FILENO;
  emergency.own_pid = ::getpid();
  if (const int error = read_modes_retrying(STDIN_FILENO, emergency.shell_modes); error != 0) {
    throw Failure(FailureKind::TerminalUnusable, {}, Reason::ModesUnreadable, words_for(error));
  }
  prepare_emergency_words();
  if (auto unusable = load_description()) throw std::move(*unusable);
  state_->size = window_size();
  if (state_->size.columns > SHRT_MAX || state_->size.rows > SHRT_MAX) {
    throw Failure(FailureKind::TerminalUnusable, {}, Reason::WindowTooLarge,
                  std::to_string(state_->size.columns) + " x " + std::to_string(state_->size.rows));
  }
  if (calls.pipe(wake_pipe) != 0) {
    throw Failure(FailureKind::TerminalUnusable, {}, Reason::TerminalNotStarted);
  }
  install_signal_handlers();

  try {
    state_->set_modes();
  } catch (const Failure&) {
    state_->started = true;
    if (const auto not_restored = state_->restore()) report_error(not_restored->what());
    throw;
  }
  state_->started = true;

  prepare_leave_bytes(state_->size.rows);
  emergency.active = 1;

  const char* no_color = std::getenv("NO_COLOR");  // set and not empty turns colours off
  state_->colour = no_color == nullptr || *no_color == '\0';
  state_->sequences.emplace();
  // Output processing is off: a line feed reaches the terminal as a move down.
  state_->drawing.emplace(*state_->sequences,
                          description_traits(state_->utf8, state_->colour, true));
  state_->keys.emplace(description_keys());
  // The alternate screen, the cursor hidden, the keypad sending its keys.
  append_capability(state_->enter, "smcup");
  append_capability(state_->enter, "civis");
  append_capability(state_->enter, "smkx");
}

// The program's modes are made from the shell's, and set when the terminal does not hold them:
// keys one at a time and unechoed, Enter as a carriage return, Ctrl+C, Ctrl+Z and Ctrl+\ as
// signals, Ctrl+S and Ctrl+Q as ordinary keys rather than freezing the screen, and the output as
// it is written, so that a line feed moves down.
void Terminal::State::set_modes() {
  termios modes{};
  if (const int error = read_modes_retrying(STDIN_FILENO, modes); error != 0) {
    throw Failure(FailureKind::TerminalUnusable, {}, Reason::ModesUnreadable, words_for(error));
  }
  termios wanted = emergency.shell_modes;
  wanted.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR));
  wanted.c_oflag &= static_cast<tcflag_t>(~OPOST);
  wanted.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
  wanted.c_lflag |= ISIG;
  wanted.c_cc[VMIN] = 1;
  wanted.c_cc[VTIME] = 0;
  program_modes = wanted;
  if (!same_modes(modes, wanted)) {
    if (const int error = apply_modes(STDIN_FILENO, TCSADRAIN, wanted); error != 0) {
      throw Failure(FailureKind::TerminalUnusable, {}, Reason::ModesNotSet, words_for(error));
    }
  }
}

// Leaves the program's screen (on a terminal without an alternate screen, with a clean line for
// the shell) and sets the shell's modes; a write or a setting that fails is tried once more, and
// the modes are read back.
std::optional<Failure> Terminal::State::restore() {
  if (restored || !started) return std::nullopt;
  restored = true;
  int screen_error = 0;
  if (emergency.active) {
    screen_error = write_retrying(emergency.fd, emergency.bytes().data(), emergency.bytes().size(),
                                  restore_tries_after_an_error);
  }
  termios now{};
  int modes_error = read_modes_retrying(emergency.fd, now);
  if (modes_error != 0 || !same_modes(now, emergency.shell_modes)) {
    modes_error =
        apply_modes(emergency.fd, TCSADRAIN, emergency.shell_modes, restore_tries_after_an_error);
  }
  emergency.active = 0;
  if (modes_error != 0) {
    return Failure(FailureKind::TerminalNotRestored, {}, Reason::ModesNotSetBack,
                   words_for(modes_error));
  }
  if (screen_error != 0) {
    return Failure(FailureKind::TerminalNotRestored, {}, Reason::ScreenNotLeft,
                   words_for(screen_error));
  }
  return std::nullopt;
}

void Terminal::restore() {
  if (auto not_restored = state_->restore()) throw std::move(*not_restored);
}

Terminal::~Terminal() {
  // An end that did not restore the terminal itself (a failure on its way out) still says when
  // the terminal could not be restored.
  if (const auto not_restored = state_->restore()) report_error(not_restored->what());
}

// Each update goes out in one write. A write that failed leaves the terminal showing something
// between the old screen and the new: it is drawn again whole, a few times at most.
void Terminal::State::write_output() {
  for (int attempt = 1;; ++attempt) {
    const int error = write_retrying(STDOUT_FILENO, output.data(), output.size());
    if (error == 0) break;
    if (attempt >= attempts) {
      output.clear();
      throw Failure(FailureKind::TerminalUnusable, {}, Reason::NotWritten, words_for(error));
    }
    output = enter;
    if (!shown) {
      drawing->notice(size.rows, size.columns, size_notice(size.columns, size.rows), output);
      continue;
    }
    drawing->forget(size.rows, size.columns);
    drawing->update(*shown, output);
  }
  output.clear();
  enter_sent = true;
}

void Terminal::State::show_size_notice() {
  output.clear();
  if (!enter_sent) output = enter;
  drawing->notice(size.rows, size.columns, size_notice(size.columns, size.rows), output);
  write_output();
}

void Terminal::State::show(const Grid& grid) {
  if (size.rows < screen_rows || size.columns < screen_columns) {
    shown.reset();
    show_size_notice();
    return;
  }
  output.clear();
  if (!enter_sent) output = enter;
  if (!shown) drawing->forget(size.rows, size.columns);
  shown = grid;
  drawing->update(grid, output);
  if (!output.empty()) write_output();
}

// After Ctrl+Z and fg, or a stop from outside and SIGCONT: whoever had the terminal meanwhile may
// have left it in other modes and on another screen. The program's modes, screen and keypad mode
// are set again, and everything is drawn.
void Terminal::State::resume_after_stop(const Grid& grid) {
  continued = 0;
  termios now{};
  if (read_modes_retrying(STDIN_FILENO, now) != 0 || !same_modes(now, program_modes)) {
    if (const int error = apply_modes(STDIN_FILENO, TCSADRAIN, program_modes); error != 0) {
      throw Failure(FailureKind::TerminalUnusable, {}, Reason::ModesNotSet, words_for(error));
    }
  }
  emergency.active = 1;
  enter_sent = false;
  size = window_size();
  prepare_leave_bytes(size.rows);
  shown.reset();
  show(grid);
}

void Terminal::State::after_signals(const Grid& grid) {
  if (continued) resume_after_stop(grid);
  if (resized) {
    resized = 0;
    size = window_size();
    prepare_leave_bytes(size.rows);
    shown.reset();
    show(grid);
  }
}

KeyText Terminal::wait_for_key(const Grid& screen) {
  if (continued) {
    state_->resume_after_stop(screen);
  } else {
    state_->show(screen);
  }
  InterruptedKeyWaits interruptions;
  for (;;) {
    if (auto key = state_->read_keys(screen, interruptions)) {
      // While the notice hides the screen, no key may act on what the user cannot see.
      if (!state_->shown && !key->is_quit()) continue;
      return *key;
    }
  }
}

// Waits until a key, a resize or a continue comes, and gives the next key if one is there. The
// keys come in bursts, read as they come; a lone Escape counts once nothing has followed it for
// the Escape wait.
std::optional<KeyText> Terminal::State::read_keys(const Grid& grid,
                                                  InterruptedKeyWaits& interruptions) {
  KeyText key{};
  const KeyReader::Next next = keys->next(key, false);
  if (next == KeyReader::Next::Key) return key;
  std::array<pollfd, 2> ready{pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{wake_pipe[0], POLLIN, 0}};
  const auto waited_from = std::chrono::steady_clock::now();
  const int answered = calls.poll(ready.data(), ready.size(),
                                  next == KeyReader::Next::Incomplete ? escape_wait_ms : -1);
  const auto waited = std::chrono::steady_clock::now() - waited_from;
  if (answered == 0) {
    if (keys->next(key, true) == KeyReader::Next::Key) return key;
    return std::nullopt;
  }
  if (answered < 0) {
    const int error = errno;
    after_signals(grid);
    if (error == EINTR || error == EAGAIN) {
      if (interruptions.wait_again(true, waited)) return std::nullopt;
      throw Failure(FailureKind::TerminalUnusable, {}, Reason::TerminalWentAway);
    }
    // A wait that cannot be had: the keys are read as they come, without it.
    ready[0].revents = POLLIN;
  }
  if ((ready[1].revents & POLLIN) != 0) {
    std::array<char, 64> wakes{};
    while (calls.read(wake_pipe[0], wakes.data(), wakes.size()) > 0) {
    }
  }
  after_signals(grid);
  if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return std::nullopt;
  std::array<char, 256> bytes{};
  const ssize_t got = calls.read(STDIN_FILENO, bytes.data(), bytes.size());
  if (got > 0) {
    interruptions.key_read();
    keys->add(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
    return std::nullopt;
  }
  // Nothing read: a signal, a terminal another program made non-blocking (the wait then waits for
  // a key itself), or a terminal that has gone away, which answers at once, forever.
  const int error = got < 0 ? errno : EIO;
  if (error == EAGAIN) wait_until_ready(STDIN_FILENO, POLLIN);
  after_signals(grid);
  if (interruptions.wait_again(worth_retrying(error), waited)) return std::nullopt;
  throw Failure(FailureKind::TerminalUnusable, {}, Reason::TerminalWentAway);
}

}  // namespace varnhol
