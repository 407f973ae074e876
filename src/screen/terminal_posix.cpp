#include "screen/terminal_posix.hpp"

#include "screen/terminal.hpp"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>

#include "screen/code_page_437.hpp"
#include "tables/failure.hpp"

namespace varnhol {

namespace {

// What the fatal-signal handler needs, prepared while the terminal is opened: it may only write
// bytes and set the terminal's modes. The bytes are sized from the terminal's description, which
// may ask for any number of them.
struct EmergencyRestore {
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  termios shell_modes{};
  std::string bytes;  // not changed while active
};
EmergencyRestore emergency;

// Set by SIGCONT: the program was stopped, and whoever had the terminal meanwhile may have left it
// in other modes.
volatile std::sig_atomic_t continued = 0;

// Every signal whose default action ends the program, the crash signals included. SIGTSTP is
// curses' own; SIGXFSZ is no end: a write past the file-size limit fails and says so. The
// real-time signals end it too; they are numbered at run time.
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

extern "C" void restore_and_die(int signal_number) {
  if (emergency.active) {
    emergency.active = 0;
    const char* bytes = emergency.bytes.data();
    const std::size_t length = emergency.bytes.size();
    std::size_t done = 0;
    while (done < length) {
      const ssize_t put = ::write(emergency.fd, bytes + done, length - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::tcsetattr(emergency.fd, TCSAFLUSH, &emergency.shell_modes);
  }
  // Blocked until the handler returns, then the default action: the exit status and any core
  // dump are the system's.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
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

void install_handler(int signal_number, void (*handler)(int)) {
  struct sigaction previous {};
  ::sigaction(signal_number, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) return;  // e.g. started under nohup
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal ends the key wait, which then looks at what happened.
  ::sigaction(signal_number, &action, nullptr);
}

// The terminal behind a descriptor: /dev/tty is another name for the controlling terminal.
dev_t terminal_device(int fd) {
#ifdef TIOCGDEV  // Linux; elsewhere /dev/tty counts as a terminal of its own
  unsigned int device = 0;
  if (::ioctl(fd, TIOCGDEV, &device) == 0) return static_cast<dev_t>(device);
#endif
  struct stat info {};
  if (::fstat(fd, &info) != 0) return 0;
  return info.st_rdev;
}

// Curses gives no reason when it refuses a window size it cannot hold (more than 32767 rows or
// columns, as LINES and COLUMNS may claim).
Failure why_curses_did_not_start() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) == OK) {
    // setupterm puts the size it found (LINES and COLUMNS, or the window's) in these numbers.
    const int width = tigetnum("cols");
    const int height = tigetnum("lines");
    del_curterm(cur_term);
    if (width > SHRT_MAX || height > SHRT_MAX) {
      return Failure(FailureKind::TerminalUnusable, {}, Reason::WindowTooLarge,
                     std::to_string(width) + " x " + std::to_string(height));
    }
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

// DOS colour n is curses colour n with bits 0 and 2 swapped.
constexpr std::array<short, 16> curses_colour{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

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

// Whether the locale's character set holds a glyph as one character one cell wide. Under the C
// locale that is ASCII only.
bool shown_by_locale(char32_t glyph) {
  std::mbstate_t state{};
  std::array<char, MB_LEN_MAX> bytes{};
  const auto wide = static_cast<wchar_t>(glyph);
  return std::wcrtomb(bytes.data(), wide, &state) != static_cast<std::size_t>(-1) &&
         ::wcwidth(wide) == 1;
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace

std::optional<KeyText> key_text_of_curses_key(int number) {
  for (const auto& key : curses_keys) {
    if (key.number == number) return dos_key_text(key.key, key.modifiers);
  }
  return std::nullopt;
}

std::optional<Failure> terminal_refusal() {
  if (!is_terminal(STDIN_FILENO) || !is_terminal(STDOUT_FILENO)) {
    return Failure(FailureKind::NotATerminal);
  }
  // Keys would be read from one terminal and the screen drawn on another, and a restore would
  // copy one terminal's modes onto the other.
  if (terminal_device(STDIN_FILENO) != terminal_device(STDOUT_FILENO)) {
    return Failure(FailureKind::NotTheSameTerminal);
  }
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return Failure(FailureKind::TermNotSet);

  int error = 0;
  errno = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    const int cause = errno;
    if (error == 1)
      return Failure(FailureKind::TerminalUnusable, {}, Reason::CannotPlaceTheCursor, type);
    // A description that could not be opened for want of memory or descriptors is not unknown.
    if (cause == ENOMEM || cause == EMFILE || cause == ENFILE) {
      return Failure(FailureKind::TerminalUnusable, {}, std::strerror(cause));
    }
    return Failure(FailureKind::TerminalUnusable, {}, Reason::UnknownTerminalType, type);
  }
  const bool places_the_cursor = has_capability(tigetstr("cup"));
  del_curterm(cur_term);
  if (!places_the_cursor) {
    return Failure(FailureKind::TerminalUnusable, {}, Reason::CannotPlaceTheCursor, type);
  }
  return std::nullopt;
}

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
  if (!is_terminal(STDOUT_FILENO)) return true;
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
  bool sixteen_colours = false;
  struct ColourPair {
    short number = 0;  // 0 while not yet made
    bool bold = false;
  };
  std::array<std::array<ColourPair, 8>, 16> pairs{};
  short next_pair = 1;
  std::optional<Grid> shown;  // what the terminal shows, when it shows the grid

  void set_modes();
  void style_of(const Cell& cell, attr_t& attributes, short& pair);
  void draw_cell(int row, int column, const Cell& cell);
  void show(const Grid& grid);
  void fill_with_normal_blanks();
  void show_size_notice();
  void resume_after_stop(const Grid& grid);
  std::optional<KeyText> key_after_escape();
};

Terminal::Terminal() : state_(std::make_unique<State>()) {
  std::setlocale(LC_ALL, "");
  state_->utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(100);

  emergency.fd = STDOUT_FILENO;
  ::tcgetattr(STDIN_FILENO, &emergency.shell_modes);

  errno = 0;
  state_->screen = newterm(nullptr, stdout, stdin);
  if (state_->screen == nullptr) {
    const int cause = errno;
    if (cause != 0) throw Failure(FailureKind::TerminalUnusable, {}, std::strerror(cause));
    throw why_curses_did_not_start();
  }
  set_term(state_->screen);
  state_->set_modes();

  std::string restore;
  append_capability(restore, "sgr0");
  append_capability(restore, "cnorm");
  append_capability(restore, "rmkx");
  append_capability(restore, "rmcup");
  emergency.bytes = std::move(restore);
  emergency.active = 1;
  for (const int signal_number : deadly_signals) install_handler(signal_number, restore_and_die);
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    install_handler(signal_number, restore_and_die);
  }
#endif
  continued = 0;
  install_handler(SIGCONT, note_continued);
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

  // Ctrl+S and Ctrl+Q are ordinary keys rather than freezing the screen.
  termios modes{};
  if (::tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
  }

  const char* no_color = std::getenv("NO_COLOR");  // set and not empty turns colours off
  colour = has_colors() && (no_color == nullptr || *no_color == '\0');
  if (colour) {
    start_color();
    // Every cell is drawn in a colour pair of its own, the normal colours too; pair 0 stays the
    // terminal's default, so that curses may clear the screen once rather than paint blanks in
    // white on black before it draws each cell.
    use_default_colors();
    sixteen_colours = COLORS >= 16;
  }
}

Terminal::~Terminal() {
  // A fatal signal during endwin still restores the terminal.
  if (state_->screen != nullptr) endwin();
  emergency.active = 0;
  if (state_->screen != nullptr) delscreen(state_->screen);
}

void Terminal::State::style_of(const Cell& cell, attr_t& attributes, short& pair) {
  attributes = A_NORMAL;
  pair = 0;
  const bool normal = cell.foreground == normal_foreground && cell.background == normal_background;
  if (!colour) {
    if (!normal) attributes = A_REVERSE;
    return;
  }
  ColourPair& made = pairs[cell.foreground & 15][cell.background & 7];
  if (made.number == 0 && next_pair < COLOR_PAIRS) {
    short foreground = curses_colour[cell.foreground & 15];
    const short background = curses_colour[cell.background & 7];
    const bool bright = foreground >= 8;
    if (!(bright && !sixteen_colours) && init_pair(next_pair, foreground, background) == OK) {
      made = {next_pair, false};
    } else {
      // Eight colours (or a pair the terminal refuses): the bright half is the bold dark one.
      init_pair(next_pair, static_cast<short>(foreground & 7), background);
      made = {next_pair, bright};
    }
    ++next_pair;
  }
  pair = made.number;
  if (made.bold) attributes = A_BOLD;
}

void Terminal::State::draw_cell(int row, int column, const Cell& cell) {
  attr_t attributes;
  short pair;
  style_of(cell, attributes, pair);
  if (utf8) {
    const wchar_t text[2] = {static_cast<wchar_t>(glyph_of(cell.byte)), L'\0'};
    cchar_t character;
    setcchar(&character, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row - 1, column - 1, &character);
    return;
  }
  // Without UTF-8 a glyph is shown in the locale's own character set (Latin-1 has the accented
  // letters) when it has one cell there; the pointer and the arrows fall back to line drawing,
  // anything else to a question mark.
  const char32_t glyph = glyph_of(cell.byte);
  if (shown_by_locale(glyph)) {
    const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
    cchar_t character;
    setcchar(&character, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row - 1, column - 1, &character);
    return;
  }
  chtype shown_as;
  switch (cell.byte) {
    case 16: shown_as = ACS_RARROW; break;
    case 24: shown_as = ACS_UARROW; break;
    case 25: shown_as = ACS_DARROW; break;
    default: shown_as = '?';
  }
  mvwaddch(stdscr, row - 1, column - 1, shown_as | attributes | COLOR_PAIR(pair));
}

// Blanks the whole window, beyond 80x25 too, in the normal colours. The window's background goes
// back to the terminal's default afterwards, so that curses can still clear the terminal in one
// sequence rather than paint every blank before it draws the cells.
void Terminal::State::fill_with_normal_blanks() {
  attr_t attributes;
  short pair;
  style_of(Cell{}, attributes, pair);
  cchar_t blank;
  setcchar(&blank, L" ", attributes, pair, nullptr);
  wbkgrndset(stdscr, &blank);
  werase(stdscr);
  setcchar(&blank, L" ", A_NORMAL, 0, nullptr);
  wbkgrndset(stdscr, &blank);
}

void Terminal::State::show_size_notice() {
  fill_with_normal_blanks();
  const auto notice = size_notice(COLS, LINES);
  for (int row = 1; row <= static_cast<int>(notice.size()) && row <= LINES; ++row) {
    const std::string& text = notice[static_cast<std::size_t>(row - 1)];
    const int length = static_cast<int>(text.size());
    for (int column = 1; column <= length && column <= COLS; ++column) {
      draw_cell(row, column,
                Cell{static_cast<unsigned char>(text[static_cast<std::size_t>(column - 1)])});
    }
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::State::show(const Grid& grid) {
  if (LINES < screen_rows || COLS < screen_columns) {
    shown.reset();
    show_size_notice();
    return;
  }
  if (!shown) {
    fill_with_normal_blanks();
    shown = Grid{};  // what the window holds now
  }
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      const Cell& cell = grid.at(row, column);
      if (shown->at(row, column) != cell) draw_cell(row, column, cell);
    }
  }
  shown = grid;
  wnoutrefresh(stdscr);
  doupdate();
}

// As after Ctrl+Z: curses leaves the terminal as the shell had it and, at the next refresh, puts
// the program's modes, keypad mode, alternate screen and hidden cursor back and draws everything.
void Terminal::State::resume_after_stop(const Grid& grid) {
  continued = 0;
  endwin();
  clearok(curscr, TRUE);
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
  // What came with the Escape is already there; the rest of a sequence may take a moment.
  wtimeout(stdscr, 0);
  for (;;) {
    wint_t character = 0;
    const int result = wget_wch(stdscr, &character);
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
  // A control sequence, whole or as far as it came, is swallowed.
  unread(following.size());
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
      const bool interrupted = errno == EINTR;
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
