#include "screen/terminal.hpp"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "screen/code_page_437.hpp"
#include "shell/failure.hpp"

namespace varnhol {

namespace {

// What the fatal-signal handler needs, prepared while the terminal is opened: it may only write
// bytes and set the terminal's modes.
struct EmergencyRestore {
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  termios shell_modes{};
  std::array<char, 256> bytes{};
  std::size_t length = 0;
};
EmergencyRestore emergency;

constexpr std::array fatal_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restore_and_die(int signal_number) {
  if (emergency.active) {
    emergency.active = 0;
    std::size_t done = 0;
    while (done < emergency.length) {
      const ssize_t put =
          ::write(emergency.fd, emergency.bytes.data() + done, emergency.length - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::tcsetattr(emergency.fd, TCSAFLUSH, &emergency.shell_modes);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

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

void append_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  const std::string bytes = without_padding(value);
  if (emergency.length + bytes.size() > emergency.bytes.size()) return;
  std::memcpy(emergency.bytes.data() + emergency.length, bytes.data(), bytes.size());
  emergency.length += bytes.size();
}

// DOS colour n is curses colour n with bits 0 and 2 swapped.
constexpr std::array<short, 16> curses_colour{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Interrupted key waits that follow one another this quickly, this many times, mean the wait no
// longer blocks; an interruption after a real wait (Ctrl+Z and fg, a resize) starts the count anew.
constexpr int key_wait_attempts = 5;
constexpr std::chrono::milliseconds quick_interruption{50};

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
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) continue;
    if (std::strlen(value) != 3 || value[0] != '\033' || value[1] != 'O') continue;
    const char other_mode[] = {'\033', '[', value[2], '\0'};
    if (key_defined(other_mode) == 0) define_key(other_mode, key);
  }
}

}  // namespace

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

void report_error(const std::string& message) {
  std::fputs(("varnhol: " + message + "\n").c_str(), stderr);
}

std::string terminal_clear_sequence() {
  int error = 0;
  if (setupterm(nullptr, 1, &error) != OK) return {};
  std::string sequence;
  const char* clear = tigetstr("clear");
  if (clear != nullptr && clear != reinterpret_cast<const char*>(-1)) {
    sequence = without_padding(clear);
  }
  del_curterm(cur_term);
  return sequence;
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
  void swallow_escape_sequence();
};

Terminal::Terminal() : state_(std::make_unique<State>()) {
  std::setlocale(LC_ALL, "");
  state_->utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(100);

  emergency.fd = STDOUT_FILENO;
  ::tcgetattr(STDIN_FILENO, &emergency.shell_modes);

  // newterm refuses an unknown terminal type too, but leaves memory behind that leak checkers
  // report; setupterm finds it out cleanly.
  int error = 0;
  const bool known = setupterm(nullptr, STDOUT_FILENO, &error) == OK;
  if (known) del_curterm(cur_term);
  if (known) state_->screen = newterm(nullptr, stdout, stdin);
  if (state_->screen == nullptr) {
    const char* type = std::getenv("TERM");
    throw Failure(FailureKind::TerminalUnusable, {},
                  std::string("unknown terminal type \"") + (type ? type : "") + "\"");
  }
  set_term(state_->screen);
  state_->set_modes();

  emergency.length = 0;
  append_capability("sgr0");
  append_capability("cnorm");
  append_capability("rmkx");
  append_capability("rmcup");
  emergency.active = 1;
  for (const int signal_number : fatal_signals) {
    struct sigaction action {};
    struct sigaction previous {};
    ::sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;  // e.g. started under nohup
    action.sa_handler = restore_and_die;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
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

  colour = has_colors() && std::getenv("NO_COLOR") == nullptr;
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
  // Without UTF-8 only ASCII and the line-drawing arrows can be shown.
  chtype shown_as;
  switch (cell.byte) {
    case 0: shown_as = ' '; break;
    case 16: shown_as = ACS_RARROW; break;
    case 24: shown_as = ACS_UARROW; break;
    case 25: shown_as = ACS_DARROW; break;
    default: shown_as = (cell.byte >= 32 && cell.byte < 127) ? cell.byte : '?';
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
  const std::string notice[2] = {
      "Varnhol needs a terminal of 80 x 25.",
      "This one is " + std::to_string(COLS) + " x " + std::to_string(LINES) + "."};
  for (int row = 1; row <= 2 && row <= LINES; ++row) {
    const int length = static_cast<int>(notice[row - 1].size());
    for (int column = 1; column <= length && column <= COLS; ++column) {
      draw_cell(row, column, Cell{static_cast<unsigned char>(notice[row - 1][column - 1])});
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

void Terminal::State::swallow_escape_sequence() {
  // An escape sequence the terminal description does not know arrives as Escape and the rest;
  // the rest must not be taken as keys (ESC O P would be a P, a move down).
  wtimeout(stdscr, 0);
  wint_t character = 0;
  const int result = wget_wch(stdscr, &character);
  if (result == OK) {
    if (character == '[') {
      while (wget_wch(stdscr, &character) == OK && !(character >= 0x40 && character <= 0x7E)) {
      }
    } else if (character == 'O') {
      wget_wch(stdscr, &character);
    }
  } else if (result == KEY_CODE_YES) {
    // A whole key typed right behind Escape (Escape, then Down) is a key of its own.
    ungetch(static_cast<int>(character));
  }
  wtimeout(stdscr, -1);
}

KeyText Terminal::wait_for_key(const Grid& screen) {
  state_->show(screen);
  for (int failed = 0;;) {
    wint_t character = 0;
    errno = 0;
    const auto waited_from = std::chrono::steady_clock::now();
    const int result = wget_wch(stdscr, &character);
    if (result == ERR) {
      // A signal interrupts the wait once or twice; a terminal that has gone away answers ERR
      // at once, forever.
      if (errno == EINTR) {
        if (std::chrono::steady_clock::now() - waited_from > quick_interruption) failed = 0;
        if (++failed < key_wait_attempts) continue;
      }
      throw Failure(FailureKind::TerminalUnusable, {}, "the terminal went away");
    }
    failed = 0;
    if (result == KEY_CODE_YES) {
      if (character == KEY_RESIZE) {
        state_->shown.reset();
        state_->show(screen);
        continue;
      }
      const char* name = keyname(static_cast<int>(character));
      return name ? key_text_of_named_key(name).value_or(meaningless_key) : meaningless_key;
    }
    if (character == 27) {
      state_->swallow_escape_sequence();
      return meaningless_key;
    }
    return key_text_of_character(static_cast<char32_t>(character));
  }
}

}  // namespace varnhol
