// The real terminal on Windows: the console, through the Win32 console API. This file is the only
// place that talks to the console.
//
// While a Terminal exists the program draws into a screen buffer of its own, made active in place
// of the user's, with the cursor hidden and the input modes set for single key presses; the
// destructor makes the user's buffer active again and restores both modes. Ctrl+C, Ctrl+Break and
// closing the console window restore the console too and end the program without writing.
#include "screen/terminal_windows.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "screen/changed_runs.hpp"
#include "screen/code_page_437.hpp"
#include "screen/terminal.hpp"
#include "tables/failure.hpp"
#include "tables/last_words.hpp"
#include "tables/utf16.hpp"

namespace varnhol {

// A line for standard error, written as report_error writes its.
void write_error_line(std::string_view text);

namespace {

// What the console control handler needs to give the user's console back. The handler runs on a
// thread of its own while the main thread waits for a key; it only calls the console API.
struct ConsoleRestore {
  std::atomic<bool> active{false};
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;  // the user's screen buffer
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};

  void restore() {
    if (!active.exchange(false)) return;
    ::SetConsoleActiveScreenBuffer(output);
    // Set again, so that a console drawn on a terminal (Wine's) shows the cursor once more.
    ::SetConsoleCursorInfo(output, &cursor);
    ::SetConsoleMode(input, input_mode);
    ::SetConsoleMode(output, output_mode);
  }
};
ConsoleRestore console_restore;

// After a write this end waited for, the line saying whether the edit was made goes below the
// user's console, restored.
[[noreturn]] void restore_and_end(UINT status) {
  console_restore.restore();
  if (const std::string_view words = last_words(); !words.empty()) write_error_line(words);
  ::ExitProcess(status);
}

// A write of a slot file under way has a handler of its own that stands before this one and lets
// the event through only once the write has finished.
BOOL WINAPI on_console_control(DWORD event) {
  if (const auto status = exit_status_of(event)) restore_and_end(*status);
  return FALSE;
}

HANDLE handle_of(int fd) {
  switch (fd) {
    case 0: return ::GetStdHandle(STD_INPUT_HANDLE);
    case 1: return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return ::GetStdHandle(STD_ERROR_HANDLE);
    default: return INVALID_HANDLE_VALUE;
  }
}

bool is_modifier(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return true;
    default: return false;
  }
}

struct ConsoleKey {
  WORD virtual_key;
  NamedKey key;
  bool on_keypad;  // also a keypad key, whose event lacks the enhanced-key flag there
};

// The console's virtual keys of the keys in the key table. With NumLock off the keypad's digits
// come as the arrows and the rest, without the enhanced-key flag that the grey keys carry; with
// NumLock on they type their digits.
constexpr std::array console_keys{
    ConsoleKey{VK_UP, NamedKey::Up, true},         ConsoleKey{VK_DOWN, NamedKey::Down, true},
    ConsoleKey{VK_LEFT, NamedKey::Left, true},     ConsoleKey{VK_RIGHT, NamedKey::Right, true},
    ConsoleKey{VK_HOME, NamedKey::Home, true},     ConsoleKey{VK_END, NamedKey::End, true},
    ConsoleKey{VK_PRIOR, NamedKey::PageUp, true},  ConsoleKey{VK_NEXT, NamedKey::PageDown, true},
    ConsoleKey{VK_INSERT, NamedKey::Insert, true}, ConsoleKey{VK_DELETE, NamedKey::Delete, true},
    ConsoleKey{VK_F1, NamedKey::F1, false},        ConsoleKey{VK_F2, NamedKey::F2, false},
    ConsoleKey{VK_F3, NamedKey::F3, false},        ConsoleKey{VK_F4, NamedKey::F4, false},
    ConsoleKey{VK_F5, NamedKey::F5, false},        ConsoleKey{VK_F6, NamedKey::F6, false},
    ConsoleKey{VK_F7, NamedKey::F7, false},        ConsoleKey{VK_F8, NamedKey::F8, false},
    ConsoleKey{VK_F9, NamedKey::F9, false},        ConsoleKey{VK_F10, NamedKey::F10, false},
    ConsoleKey{VK_F11, NamedKey::F11, false},      ConsoleKey{VK_F12, NamedKey::F12, false},
};

bool is_ctrl_c(const KEY_EVENT_RECORD& key) { return key.bKeyDown && key.uChar.UnicodeChar == 3; }

bool is_console(int fd) {
  DWORD mode = 0;
  const HANDLE handle = handle_of(fd);
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

}  // namespace

std::optional<KeyText> key_text_of(const KEY_EVENT_RECORD& key) {
  // A character typed by its number on the keypad with Alt held comes when Alt goes up, as DOS
  // gave it then.
  if (!key.bKeyDown && key.wVirtualKeyCode == VK_MENU && key.uChar.UnicodeChar != 0) {
    return key_text_of_character(static_cast<char32_t>(key.uChar.UnicodeChar));
  }
  if (!key.bKeyDown || is_modifier(key.wVirtualKeyCode)) return std::nullopt;
  const DWORD state = key.dwControlKeyState;
  const Modifiers modifiers{(state & SHIFT_PRESSED) != 0,
                            (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0,
                            (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0};
  const wchar_t character = key.uChar.UnicodeChar;
  if (character != 0) {
    if (character >= 0xD800 && character <= 0xDFFF) return meaningless_key;  // half of a pair
    return dos_key_text_of_character(static_cast<char32_t>(character), modifiers);
  }
  for (const ConsoleKey& known : console_keys) {
    if (known.virtual_key != key.wVirtualKeyCode) continue;
    const bool keypad = known.on_keypad && (state & ENHANCED_KEY) == 0;
    if (keypad && modifiers.alt) return std::nullopt;
    return dos_key_text(known.key, modifiers);
  }
  // The keypad's Enter types a carriage return; under Ctrl it comes without a character.
  if (key.wVirtualKeyCode == VK_RETURN && (state & ENHANCED_KEY) != 0) {
    return dos_key_text(NamedKey::KeypadEnter, modifiers);
  }
  return std::nullopt;
}

WORD attribute_of(const Cell& cell, bool colour) {
  if (colour) return static_cast<WORD>((cell.foreground & 15) | ((cell.background & 7) << 4));
  const bool normal = cell.foreground == normal_foreground && cell.background == normal_background;
  return normal ? 0x07 : 0x70;  // without colours a marked cell is shown reversed
}

std::optional<UINT> exit_status_of(DWORD control_event) {
  switch (control_event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return 130;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: return 129;
    default: return std::nullopt;
  }
}

bool DrawingRegion::shows_the_screen() const {
  return columns >= screen_columns && rows >= screen_rows;
}

SMALL_RECT DrawingRegion::cells(int row, int first, int last) const {
  const auto top = static_cast<SHORT>(origin.Y + row - 1);
  return {static_cast<SHORT>(origin.X + first - 1), top, static_cast<SHORT>(origin.X + last - 1),
          top};
}

DrawingRegion drawing_region(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  const COORD origin{info.srWindow.Left, info.srWindow.Top};
  return {info.srWindow.Right - info.srWindow.Left + 1,
          info.srWindow.Bottom - info.srWindow.Top + 1, origin, info.dwSize, origin};
}

// Only the console check applies: a console has no terminal type, and its input and output are
// the one console the process is attached to.
std::optional<Failure> terminal_refusal() {
  if (!is_console(0) || !is_console(1)) return Failure(FailureKind::NotATerminal);
  return std::nullopt;
}

// A console shows bytes in its own code page; the message goes to it as UTF-16 instead, so that a
// path or a system text with letters beyond ASCII reads as it should. Redirected, it stays UTF-8.
void report_error(std::string_view message) {
  write_error_line("varnhol: " + std::string(message) + "\n");
}

void write_error_line(std::string_view text) {
  const std::string line(text);
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error == INVALID_HANDLE_VALUE || error == nullptr || !::GetConsoleMode(error, &mode)) {
    std::fputs(line.c_str(), stderr);
    return;
  }
  const std::wstring wide = utf16_of(line);
  std::fflush(stderr);
  DWORD written = 0;
  ::WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

std::size_t message_character(std::string_view text, char32_t& character) {
  return utf8_character(text, character);
}

// The console is cleared through its API, not by a sequence: this clears the user's screen buffer
// at once. Output that is no console is left as it is.
bool clear_terminal_screen() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!is_console(1) || !::GetConsoleScreenBufferInfo(output, &info)) return true;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD written = 0;
  // Blanked in the console's own colours, which the user chose and keeps.
  const bool cleared =
      ::FillConsoleOutputCharacterW(output, L' ', cells, COORD{0, 0}, &written) != 0 &&
      ::FillConsoleOutputAttribute(output, info.wAttributes, cells, COORD{0, 0}, &written) != 0;
  ::SetConsoleCursorPosition(output, COORD{0, 0});
  return cleared;
}

struct Terminal::State {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE buffer = INVALID_HANDLE_VALUE;  // the program's own screen buffer
  bool colour = true;
  DrawingRegion region{0, 0, COORD{0, 0}, COORD{0, 0}, COORD{0, 0}};
  std::optional<Grid> shown;    // what the buffer shows, when it shows the grid
  std::vector<CellRun> runs;    // of the row being drawn
  std::deque<KeyText> pending;  // keys read and not yet handed out, in the order typed

  void read_size();
  bool too_small() const { return !region.shows_the_screen(); }
  void write_cells(int row, int column, const std::vector<CHAR_INFO>& cells) const;
  void fill_with_normal_blanks() const;
  void show(const Grid& grid);
  void show_size_notice() const;
  void read_records();
  [[noreturn]] static void fail(Reason reason);
};

void Terminal::State::fail(Reason reason) {
  throw Failure(FailureKind::TerminalUnusable, {}, reason, std::to_string(::GetLastError()));
}

Terminal::Terminal() : state_(std::make_unique<State>()) {
  State& state = *state_;
  const char* no_colour = std::getenv("NO_COLOR");  // set but empty means nothing
  state.colour = no_colour == nullptr || *no_colour == '\0';
  state.input = ::GetStdHandle(STD_INPUT_HANDLE);
  console_restore.input = state.input;
  console_restore.output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (!::GetConsoleMode(console_restore.input, &console_restore.input_mode) ||
      !::GetConsoleMode(console_restore.output, &console_restore.output_mode)) {
    State::fail(Reason::ConsoleModesUnreadable);
  }
  ::GetConsoleCursorInfo(console_restore.output, &console_restore.cursor);

  state.buffer =
      ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (state.buffer == INVALID_HANDLE_VALUE) State::fail(Reason::NoScreenBuffer);
  if (!::SetConsoleActiveScreenBuffer(state.buffer)) {
    ::CloseHandle(state.buffer);
    State::fail(Reason::ScreenBufferNotShown);
  }
  console_restore.active = true;
  ::SetConsoleCtrlHandler(on_console_control, TRUE);
  set_ends_say_last_words(true);

  // Ctrl+C arrives as a key (character 3) and is handled like the control event.
  ::SetConsoleMode(state.input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  const CONSOLE_CURSOR_INFO hidden{1, FALSE};
  ::SetConsoleCursorInfo(state.buffer, &hidden);
  try {
    state.read_size();
  } catch (...) {
    // No destructor runs for an object that was never made: give the user's console back here.
    console_restore.restore();
    ::SetConsoleCtrlHandler(on_console_control, FALSE);
    ::CloseHandle(state.buffer);
    throw;
  }
}

void Terminal::restore() { console_restore.restore(); }

OutsideEnds::OutsideEnds() : said_before_(ends_say_last_words()) {
  ::SetConsoleCtrlHandler(on_console_control, TRUE);
  set_ends_say_last_words(true);
}

OutsideEnds::~OutsideEnds() {
  set_ends_say_last_words(said_before_);
  ::SetConsoleCtrlHandler(on_console_control, FALSE);
}

Terminal::~Terminal() {
  console_restore.restore();
  ::SetConsoleCtrlHandler(on_console_control, FALSE);
  if (state_->buffer != INVALID_HANDLE_VALUE) ::CloseHandle(state_->buffer);
}

// The size is the window's. The buffer is left as it is: Windows grows a buffer before its window,
// and a buffer cut to the window's size between the two would undo the growth.
void Terminal::State::read_size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(buffer, &info)) fail(Reason::ConsoleSizeUnreadable);
  region = drawing_region(info);
  ::SetConsoleCursorPosition(buffer, region.cursor);
}

// Writes `cells` into the window's row `row` from column `column` (both from 1).
void Terminal::State::write_cells(int row, int column, const std::vector<CHAR_INFO>& cells) const {
  const auto width = static_cast<SHORT>(cells.size());
  SMALL_RECT target = region.cells(row, column, column + width - 1);
  if (!::WriteConsoleOutputW(buffer, cells.data(), COORD{width, 1}, COORD{0, 0}, &target)) {
    fail(Reason::ConsoleNotWritten);
  }
}

void Terminal::State::fill_with_normal_blanks() const {
  const DWORD cells = static_cast<DWORD>(region.buffer.X) * static_cast<DWORD>(region.buffer.Y);
  DWORD written = 0;
  ::FillConsoleOutputCharacterW(buffer, L' ', cells, COORD{0, 0}, &written);
  ::FillConsoleOutputAttribute(buffer, attribute_of(Cell{}, colour), cells, COORD{0, 0}, &written);
}

void Terminal::State::show_size_notice() const {
  fill_with_normal_blanks();
  const auto notice = size_notice(region.columns, region.rows);
  for (int row = 1; row <= static_cast<int>(notice.size()) && row <= region.rows; ++row) {
    const std::string& text = notice[static_cast<std::size_t>(row - 1)];
    const int length = std::min(static_cast<int>(text.size()), region.columns);
    if (length <= 0) continue;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(length));
    for (int column = 0; column < length; ++column) {
      cells[static_cast<std::size_t>(column)].Char.UnicodeChar =
          static_cast<WCHAR>(static_cast<unsigned char>(text[static_cast<std::size_t>(column)]));
      cells[static_cast<std::size_t>(column)].Attributes = attribute_of(Cell{}, colour);
    }
    write_cells(row, 1, cells);
  }
}

// Each row writes only its runs of changed cells: the console on a terminal (Wine's) sends every
// cell it is given, about a byte for an unchanged one, and each call positions and colours anew,
// about eight bytes: a gap of up to eight unchanged cells is written with the runs beside it.
constexpr int unchanged_cells_rewritten = 8;

void Terminal::State::show(const Grid& grid) {
  if (too_small()) {
    shown.reset();
    show_size_notice();
    return;
  }
  if (!shown) {
    fill_with_normal_blanks();
    shown.emplace();  // what the buffer holds now
  }
  std::vector<CHAR_INFO> cells;
  for (int row = 1; row <= screen_rows; ++row) {
    changed_runs(shown->row_cells(row), grid.row_cells(row), unchanged_cells_rewritten, runs);
    for (const CellRun& run : runs) {
      const int width = run.last - run.first + 1;
      cells.assign(static_cast<std::size_t>(width), CHAR_INFO{});
      for (int column = run.first; column <= run.last; ++column) {
        const Cell& cell = grid.at(row, column);
        CHAR_INFO& shown_as = cells[static_cast<std::size_t>(column - run.first)];
        shown_as.Char.UnicodeChar = static_cast<WCHAR>(glyph_of(cell.byte));
        shown_as.Attributes = attribute_of(cell, colour);
      }
      write_cells(row, run.first, cells);
    }
  }
  shown = grid;
}

// Takes every input record waiting, at least one, and queues the keys they give. Ctrl+C ends the
// program at once, as the signal does on a terminal, whatever was typed before it.
void Terminal::State::read_records() {
  std::array<INPUT_RECORD, 256> records{};
  DWORD got = 0;
  if (!::ReadConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &got)) {
    fail(Reason::ConsoleWentAway);
  }
  for (DWORD i = 0; i < got; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == KEY_EVENT && is_ctrl_c(record.Event.KeyEvent)) {
      restore_and_end(*exit_status_of(CTRL_C_EVENT));
    }
  }
  for (DWORD i = 0; i < got; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      read_size();
      shown.reset();
      continue;
    }
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const auto text = key_text_of(key);
    // While the window is too small for the screen only q means anything.
    if (!text || (too_small() && !text->is_quit())) continue;
    pending.insert(pending.end(), std::max<WORD>(key.wRepeatCount, 1), *text);
  }
}

// Keys that arrived together (a paste, a held key) are handed out one by one without a draw in
// between; the screen is drawn once none is left, before the wait for more.
KeyText Terminal::wait_for_key(const Grid& screen) {
  State& state = *state_;
  while (state.pending.empty()) {
    state.show(screen);
    state.read_records();
  }
  const KeyText key = state.pending.front();
  state.pending.pop_front();
  return key;
}

}  // namespace varnhol
