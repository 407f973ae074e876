#include "screen/terminal_posix.hpp"

#include "screen/terminal.hpp"
// Before term.h, which names every capability as a macro (columns, lines ...).
#include "screen/terminal_drawing.hpp"
#include "screen/terminal_posix_description.hpp"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <term.h>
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
// may ask for any number of them. None of it changes while active.
struct EmergencyRestore {
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  pid_t own_pid = 0;
  termios shell_modes{};
  std::string bytes;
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

// Every signal whose default action ends the program, the crash signals included. SIGTSTP and
// SIGCONT have handlers of their own, and so has SIGXFSZ, since the system sends it for a write
// past the file-size limit. The real-time signals end it too; they are numbered at run time.
constexpr std::array deadly_signals{
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
    SIGIO,     SIGSYS,  SIGXCPU, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP,
#ifdef SIGPWR  // not every system has these
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Writes the bytes that leave the program's screen and sets the shell's modes, saying on standard
// error what could not be done; from a signal handler.
void leave_terminal_for_a_signal() {
  const int screen_error = write_retrying(emergency.fd, emergency.bytes.data(),
                                          emergency.bytes.size(), restore_tries_after_an_error);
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
  if (emergency.active) leave_terminal_for_a_signal();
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
  errno = saved_errno;
}

// The system sends SIGXFSZ to the process itself when a write or a cut passes the file-size limit
// (SI_USER, with the program's own process id); the call then answers EFBIG, which the write
// undoes and reports. Sent by another process it ends the program like any deadly signal.
extern "C" void on_file_size_signal(int signal_number, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_USER && info->si_pid == emergency.own_pid) return;
  restore_and_die(signal_number);
}

extern "C" void note_continued(int) { continued = 1; }

// A capability's bytes as they go to the terminal when written directly: a delay such as the
// "$<50>" of a vt100's clear is for curses to wait out, and written as it is it shows as text.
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
  for (const int signal_number : deadly_signals) {
    if (const int error = install_handler(signal_number, restore_and_die, installed)) {
      refuse(signal_number, error);
    }
  }
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    const int error = install_handler(signal_number, restore_and_die, installed);
    if (error != 0 && error != EINVAL) refuse(signal_number, error);
  }
#endif
  if (const int error = install_file_size_handler(installed)) refuse(SIGXFSZ, error);
  if (const int error = install_handler(SIGTSTP, restore_and_stop, installed)) {
    refuse(SIGTSTP, error);
  }
  continued = 0;
  if (const int error = install_handler(SIGCONT, note_continued, installed)) {
    refuse(SIGCONT, error);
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

// Where curses looks for the description of `type`, in its order: the folders of TERMINFO,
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

// Curses says only that it found no usable description; errno after it may be that of any call
// it made. The first file that would be the description tells: 0 when it reads, else the error
// of opening or reading it; none when there is no such file.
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

// Curses gives no reason when it refuses a window size it cannot hold (more than 32767 rows or
// columns, as LINES and COLUMNS may claim), nor when it cannot read the description.
Failure why_curses_did_not_start() {
  int error = 0;
  const char* type = std::getenv("TERM");
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    if (type != nullptr && error != 1) return unusable_description(type);
    return Failure(FailureKind::TerminalUnusable, {}, Reason::TerminalNotStarted);
  }
  // setupterm puts the size it found (LINES and COLUMNS, or the window's) in these numbers.
  const int width = tigetnum("cols");
  const int height = tigetnum("lines");
  del_curterm(cur_term);
  if (width > SHRT_MAX || height > SHRT_MAX) {
    return Failure(FailureKind::TerminalUnusable, {}, Reason::WindowTooLarge,
                   std::to_string(width) + " x " + std::to_string(height));
  }
  return Failure(FailureKind::TerminalUnusable, {}, Reason::TerminalNotStarted);
}

struct CursesKey {
  int number;
  NamedKey key;
  Modifiers modifiers;
};

// The keys curses decodes, as the keys of the one key table. Of the modified keys only Shift+Up and
// Shift+Down have numbers of their own; the others' numbers differ by terminal and give nothing.
constexpr Modifiers shift{true, false, false};
// clang-format off
constexpr std::array curses_keys{
    CursesKey{KEY_UP, NamedKey::Up, {}},           CursesKey{KEY_DOWN, NamedKey::Down, {}},
    CursesKey{KEY_SR, NamedKey::Up, shift},        CursesKey{KEY_SF, NamedKey::Down, shift},
    CursesKey{KEY_LEFT, NamedKey::Left, {}},       CursesKey{KEY_RIGHT, NamedKey::Right, {}},
    CursesKey{KEY_HOME, NamedKey::Home, {}},       CursesKey{KEY_END, NamedKey::End, {}},
    CursesKey{KEY_PPAGE, NamedKey::PageUp, {}},    CursesKey{KEY_NPAGE, NamedKey::PageDown, {}},
    CursesKey{KEY_IC, NamedKey::Insert, {}},       CursesKey{KEY_DC, NamedKey::Delete, {}},
    CursesKey{KEY_F(1), NamedKey::F1, {}},         CursesKey{KEY_F(2), NamedKey::F2, {}},
    CursesKey{KEY_F(3), NamedKey::F3, {}},         CursesKey{KEY_F(4), NamedKey::F4, {}},
    CursesKey{KEY_F(5), NamedKey::F5, {}},         CursesKey{KEY_F(6), NamedKey::F6, {}},
    CursesKey{KEY_F(7), NamedKey::F7, {}},         CursesKey{KEY_F(8), NamedKey::F8, {}},
    CursesKey{KEY_F(9), NamedKey::F9, {}},         CursesKey{KEY_F(10), NamedKey::F10, {}},
    CursesKey{KEY_F(11), NamedKey::F11, {}},       CursesKey{KEY_F(12), NamedKey::F12, {}},
    CursesKey{KEY_ENTER, NamedKey::KeypadEnter, {}},
};
// clang-format on

// Curses puts the terminal in the keypad mode whose cursor keys its description names (ESC O B).
// After Ctrl+Z and fg the key wait goes on before curses switches that mode back on, so the first
// arrow key comes in the other form (ESC [ B): both forms are the same key.
void accept_cursor_keys_in_both_modes() {
  constexpr std::array<std::pair<const char*, int>, 6> cursor_keys{{
      {"kcuu1", KEY_UP},
      {"kcud1", KEY_DOWN},
      {"kcub1", KEY_LEFT},
      {"kcuf1", KEY_RIGHT},
      {"khome", KEY_HOME},
      {"kend", KEY_END},
  }};
  for (const auto& [capability, key] : cursor_keys) {
    const char* value = tigetstr(capability);
    if (!has_capability(value)) continue;
    if (std::strlen(value) != 3 || value[0] != '\033' || value[1] != 'O') continue;
    const char other_mode[] = {'\033', '[', value[2], '\0'};
    if (key_defined(other_mode) == 0) define_key(other_mode, key);
  }
  // In keypad mode the keypad's Enter sends ESC O M, which some descriptions (tmux-256color,
  // screen) do not name.
  if (key_defined("\033OM") == 0) define_key("\033OM", KEY_ENTER);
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

std::optional<KeyText> key_text_of_curses_key(int number) {
  for (const auto& key : curses_keys) {
    if (key.number == number) return dos_key_text(key.key, key.modifiers);
  }
  return std::nullopt;
}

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

  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    if (error == 1)
      return Failure(FailureKind::TerminalUnusable, {}, Reason::CannotPlaceTheCursor, type);
    return unusable_description(type);
  }
  const bool places_the_cursor = has_capability(tigetstr("cup"));
  del_curterm(cur_term);
  if (!places_the_cursor) {
    return Failure(FailureKind::TerminalUnusable, {}, Reason::CannotPlaceTheCursor, type);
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
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return true;
  std::string sequence;
  const char* clear = tigetstr("clear");
  if (has_capability(clear)) sequence = without_padding(clear);
  del_curterm(cur_term);
  return std::fwrite(sequence.data(), 1, sequence.size(), stdout) == sequence.size();
}

struct Terminal::State {
  SCREEN* screen = nullptr;
  bool utf8 = false;
  bool colour = false;
  // Curses reads the keys and keeps the modes; the screen is drawn past it, from the terminal's
  // description, and curses' own picture of the screen stays blank.
  std::optional<DescriptionSequences> sequences;
  std::optional<TerminalDrawing> drawing;
  std::string output;
  std::optional<Grid> shown;  // what the terminal shows, when it shows the grid

  bool restored = false;

  void set_modes();
  std::optional<Failure> restore();
  void write_output();
  void show(const Grid& grid);
  void show_size_notice();
  void let_curses_draw_its_blank_screen();
  void resume_after_stop(const Grid& grid);
  std::optional<KeyText> key_after_escape();
};

Terminal::Terminal() : state_(std::make_unique<State>()) {
  state_->utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(100);

  // Every end puts these modes back; without them no end could.
  emergency.fd = STDOUT_FILENO;
  emergency.own_pid = ::getpid();
  if (const int error = read_modes_retrying(STDIN_FILENO, emergency.shell_modes); error != 0) {
    throw Failure(FailureKind::TerminalUnusable, {}, Reason::ModesUnreadable, words_for(error));
  }
  prepare_emergency_words();
  // Before curses, which then leaves SIGINT, SIGTERM and SIGTSTP to these handlers.
  install_signal_handlers();

  errno = 0;
  state_->screen = newterm(nullptr, stdout, stdin);
  if (state_->screen == nullptr) {
    // Any other error may be left from a call that curses made and recovered from.
    if (errno == ENOMEM) throw Failure(FailureKind::TerminalUnusable, {}, std::strerror(ENOMEM));
    throw why_curses_did_not_start();
  }
  set_term(state_->screen);
  try {
    state_->set_modes();
  } catch (const Failure&) {
    if (const auto not_restored = state_->restore()) report_error(not_restored->what());
    delscreen(state_->screen);
    state_->screen = nullptr;
    throw;
  }

  std::string restore;
  append_capability(restore, "sgr0");
  append_capability(restore, "cnorm");
  append_capability(restore, "rmkx");
  append_capability(restore, "rmcup");
  emergency.bytes = std::move(restore);
  emergency.active = 1;
}

void Terminal::State::set_modes() {
  cbreak();  // keeps Ctrl+C, Ctrl+Z and Ctrl+\ as signals
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  accept_cursor_keys_in_both_modes();
  leaveok(stdscr, TRUE);
  curs_set(0);

  // Curses says nothing when it could not read or set the modes: it then runs in whatever modes
  // the terminal had, echo and line editing included, or in modes made from nothing (no
  // interrupt character). The program's modes are made here from the shell's, and set when the
  // terminal does not hold them: keys one at a time and unechoed, Enter as a carriage return,
  // Ctrl+C, Ctrl+Z and Ctrl+\ as signals, and Ctrl+S and Ctrl+Q as ordinary keys rather than
  // freezing the screen.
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
  if (!same_modes(modes, wanted)) {
    if (const int error = apply_modes(STDIN_FILENO, TCSADRAIN, wanted); error != 0) {
      throw Failure(FailureKind::TerminalUnusable, {}, Reason::ModesNotSet, words_for(error));
    }
  }
  // Curses puts these modes back after Ctrl+Z and fg.
  int saved = ERR;
  for (int attempt = 1; attempt <= attempts && saved == ERR; ++attempt) {
    errno = 0;
    saved = def_prog_mode();
    if (saved == ERR && !worth_retrying(errno)) break;
  }
  if (saved == ERR) {
    throw Failure(FailureKind::TerminalUnusable, {}, Reason::ModesUnreadable,
                  words_for(errno != 0 ? errno : EIO));
  }

  const char* no_color = std::getenv("NO_COLOR");  // set and not empty turns colours off
  colour = no_color == nullptr || *no_color == '\0';
  sequences.emplace();
  // Output processing is off: a line feed reaches the terminal as a move down.
  drawing.emplace(*sequences, description_traits(utf8, colour, true));
  let_curses_draw_its_blank_screen();
}

// Curses' end leaves the alternate screen and sets the shell's modes, but says nothing when a
// write of its sequences failed (it gives up on any error but EINTR and EAGAIN, leaving errno
// set), and sets the modes it read at its own start, which may not be the shell's. So the
// sequences are written again after a failed write, and the modes are read back and set again
// when they are not those the program found.
std::optional<Failure> Terminal::State::restore() {
  if (restored || screen == nullptr) return std::nullopt;
  restored = true;
  errno = 0;
  endwin();
  const int end_error = errno;  // a fatal signal during endwin still restores the terminal
  int screen_error = 0;
  if (end_error != 0 && !emergency.bytes.empty()) {
    screen_error = write_retrying(emergency.fd, emergency.bytes.data(), emergency.bytes.size(),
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
  if (state_->screen != nullptr) delscreen(state_->screen);
}

// Curses clears the screen at its first refresh and after a resize or a stop, with its own
// picture of it, which is blank: it does so before the screen is drawn, so that it has nothing
// left to draw at the next key wait.
void Terminal::State::let_curses_draw_its_blank_screen() {
  refresh();
  if (drawing) drawing->forget(LINES, COLS);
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
    if (!shown) break;  // the notice: it is drawn whole at the next wait
    drawing->forget(LINES, COLS);
    output.clear();
    drawing->update(*shown, output);
  }
  output.clear();
}

void Terminal::State::show_size_notice() {
  const auto notice = size_notice(COLS, LINES);
  output.clear();
  drawing->notice(LINES, COLS, notice, output);
  write_output();
}

void Terminal::State::show(const Grid& grid) {
  if (LINES < screen_rows || COLS < screen_columns) {
    shown.reset();
    show_size_notice();
    return;
  }
  if (!shown) drawing->forget(LINES, COLS);
  shown = grid;
  output.clear();
  drawing->update(grid, output);
  if (!output.empty()) write_output();
}

// As after Ctrl+Z: curses leaves the terminal as the shell had it and, at the next refresh, puts
// the program's modes, keypad mode, alternate screen and hidden cursor back; then everything is
// drawn.
void Terminal::State::resume_after_stop(const Grid& grid) {
  continued = 0;
  endwin();
  let_curses_draw_its_blank_screen();
  shown.reset();
  show(grid);
}

// Reads what follows an Escape that no key of the description begins. A control sequence is
// swallowed and gives no key; an ordinary character right behind the Escape is the key; Escape
// alone, or before another Escape or a whole key, gives no key of its own.
std::optional<KeyText> Terminal::State::key_after_escape() {
  std::u32string following;
  std::optional<wint_t> whole_key;
  EscapeFollowing shape = EscapeFollowing::Unfinished;
  // What came with the Escape is already there; the rest of a sequence may take a moment. After
  // a signal cut a read inside the sequence short, curses may answer once without reading:
  // that is no end of it.
  wtimeout(stdscr, 0);
  bool looked_again = false;
  for (;;) {
    wint_t character = 0;
    const int result = wget_wch(stdscr, &character);
    if (result == ERR && !looked_again) {
      looked_again = true;
      wtimeout(stdscr, get_escdelay());
      continue;
    }
    if (result == ERR) break;
    if (result == KEY_CODE_YES) {
      whole_key = character;
      break;
    }
    following += static_cast<char32_t>(character);
    shape = escape_following(following);
    if (shape != EscapeFollowing::Unfinished) break;
    wtimeout(stdscr, get_escdelay());
  }
  wtimeout(stdscr, -1);

  // Taken back in reverse order, so that they are read in the order typed.
  const auto unread = [&](std::size_t from) {
    if (whole_key) ungetch(static_cast<int>(*whole_key));
    for (std::size_t k = following.size(); k > from; --k) {
      unget_wch(static_cast<wchar_t>(following[k - 1]));
    }
  };
  if (shape == EscapeFollowing::Character) {
    if (following[0] == 27) {
      unread(0);  // a second Escape begins anew
      return std::nullopt;
    }
    unread(1);
    return key_text_of_character(following[0]);
  }
  unread(following.size());
  // A key that curses knows but did not decode: a signal cut its read short after the Escape, and
  // curses handed the Escape on alone.
  if (shape == EscapeFollowing::ControlSequence) {
    std::string sequence = "\033";
    for (const char32_t character : following) sequence += static_cast<char>(character);
    if (const int key = key_defined(sequence.c_str()); key > 0) {
      return key_text_of_curses_key(key);
    }
  }
  // A control sequence, whole or as far as it came, is swallowed.
  return std::nullopt;
}

KeyText Terminal::wait_for_key(const Grid& screen) {
  if (continued) {
    state_->resume_after_stop(screen);
  } else {
    state_->show(screen);
  }
  InterruptedKeyWaits interruptions;
  for (;;) {
    wint_t character = 0;
    errno = 0;
    const auto waited_from = std::chrono::steady_clock::now();
    const int result = wget_wch(stdscr, &character);
    if (result == ERR) {
      // EAGAIN: another program that shares the terminal made it non-blocking; the key wait
      // waits for a key itself then.
      const int error = errno;
      if (error == EAGAIN) wait_until_ready(STDIN_FILENO, POLLIN);
      const bool interrupted = worth_retrying(error);
      if (interrupted && continued) state_->resume_after_stop(screen);
      if (interruptions.wait_again(interrupted, std::chrono::steady_clock::now() - waited_from)) {
        continue;
      }
      throw Failure(FailureKind::TerminalUnusable, {}, Reason::TerminalWentAway);
    }
    interruptions.key_read();
    std::optional<KeyText> key;
    if (result == KEY_CODE_YES) {
      if (character == KEY_RESIZE) {
        state_->let_curses_draw_its_blank_screen();
        state_->shown.reset();
        state_->show(screen);
        continue;
      }
      key = key_text_of_curses_key(static_cast<int>(character)).value_or(meaningless_key);
    } else if (character == 27) {
      key = state_->key_after_escape().value_or(meaningless_key);
    } else {
      key = key_text_of_character(static_cast<char32_t>(character));
    }
    // While the notice hides the screen, no key may act on what the user cannot see.
    if (!state_->shown && !key->is_quit()) continue;
    return *key;
  }
}

}  // namespace varnhol
