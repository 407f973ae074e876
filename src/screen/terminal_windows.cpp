// The real terminal on Windows: the console, through the Win32 console API. This file is the only
// place that talks to the console.
//
// While a Terminal exists the program draws into a screen buffer of its own, made active in place
// of the user's, with the cursor hidden and the input modes set for single key presses; the
// destructor makes the user's buffer active again and restores both modes. Ctrl+C, Ctrl+Break and
// closing the console window restore the console too and end the program without writing.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "screen/code_page_437.hpp"
#include "screen/terminal.hpp"
#include "tables/failure.hpp"

namespace varnhol {

namespace {

// The exit status of a program ended by Ctrl+C, as a POSIX shell reports one killed by SIGINT.
constexpr UINT interrupted_status = 130;
// Closing the console window is the hang-up of a terminal.
constexpr UINT hung_up_status = 129;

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

[[noreturn]] void restore_and_end(UINT status) {
  console_restore.restore();
  ::ExitProcess(status);
}

BOOL WINAPI on_console_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: restore_and_end(interrupted_status);
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: restore_and_end(hung_up_status);
    default: return FALSE;
  }
}

HANDLE handle_of(int fd) {
  switch (fd) {
    case 0: return ::GetStdHandle(STD_INPUT_HANDLE);
    case 1: return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return ::GetStdHandle(STD_ERROR_HANDLE);
    default: return INVALID_HANDLE_VALUE;
  }
}

// The DOS text attribute is the console's: foreground in bits 0 to 3, background in bits 4 to 6.
WORD attribute_of(const Cell& cell, bool colour) {
  if (colour) return static_cast<WORD>((cell.foreground & 15) | ((cell.background & 7) << 4));
  const bool normal = cell.foreground == normal_foreground && cell.background == normal_background;
  return normal ? 0x07 : 0x70;  // without colours a marked cell is shown reversed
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

// A key press as the key text DOS gave it: the character for a key that types one, else 0 and
// the key's scan code.
std::optional<KeyText> key_text_of(const KEY_EVENT_RECORD& key) {
  if (!key.bKeyDown) return std::nullopt;
  const wchar_t character = key.uChar.UnicodeChar;
  if (character != 0) {
    if (character >= 0xD800 && character <= 0xDFFF) return meaningless_key;  // half of a pair
    return key_text_of_character(static_cast<char32_t>(character));
  }
  if (is_modifier(key.wVirtualKeyCode)) return std::nullopt;
  return KeyText::extended(static_cast<std::uint8_t>(key.wVirtualScanCode & 0xFF));
}

bool is_ctrl_c(const KEY_EVENT_RECORD& key) { return key.bKeyDown && key.uChar.UnicodeChar == 3; }

bool is_console(int fd) {
  DWORD mode = 0;
  const HANDLE handle = handle_of(fd);
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

}  // namespace

// Only the console check applies: a console has no terminal type, and its input and output are
// the one console the process is attached to.
std::optional<Failure> terminal_refusal() {
  if (!is_console(0) || !is_console(1)) return Failure(FailureKind::NotATerminal);
  return std::nullopt;
}

// A console shows bytes in its own code page; the message goes to it as UTF-16 instead, so that a
// path or a system text with letters beyond ASCII reads as it should. Redirected, it stays UTF-8.
void report_error(std::string_view message) {
  const std::string line = "varnhol: " + std::string(message) + "\n";
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error == INVALID_HANDLE_VALUE || error == nullptr || !::GetConsoleMode(error, &mode)) {
    std::fputs(line.c_str(), stderr);
    return;
  }
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), size);
  std::fflush(stderr);
  DWORD written = 0;
  ::WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

std::size_t message_character(std::string_view text, char32_t& character) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    length = 1, value = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  // Overlong forms, surrogates and code points past Unicode are no characters.
  constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < least[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  character = value;
  return length;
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
  int columns = 0;
  int rows = 0;
  std::optional<Grid> shown;  // what the buffer shows, when it shows the grid
  KeyText repeated{};
  int repeats = 0;  // further presses of `repeated` that one key event stood for

  void read_size();
  bool too_small() const { return columns < screen_columns || rows < screen_rows; }
  void write_row(int row, const std::vector<CHAR_INFO>& cells) const;
  void fill_with_normal_blanks() const;
  void show(const Grid& grid);
  void show_size_notice() const;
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

Terminal::~Terminal() {
  console_restore.restore();
  ::SetConsoleCtrlHandler(on_console_control, FALSE);
  if (state_->buffer != INVALID_HANDLE_VALUE) ::CloseHandle(state_->buffer);
}

// The size of the window onto the buffer; the buffer is kept exactly that size, so that nothing
// scrolls and every cell written is seen.
void Terminal::State::read_size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(buffer, &info)) fail(Reason::ConsoleSizeUnreadable);
  columns = info.srWindow.Right - info.srWindow.Left + 1;
  rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (info.dwSize.X != columns || info.dwSize.Y != rows) {
    const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    ::SetConsoleWindowInfo(buffer, TRUE, &window);
    ::SetConsoleScreenBufferSize(buffer,
                                 COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)});
  }
}

void Terminal::State::write_row(int row, const std::vector<CHAR_INFO>& cells) const {
  const auto width = static_cast<SHORT>(cells.size());
  SMALL_RECT region{0, static_cast<SHORT>(row - 1), static_cast<SHORT>(width - 1),
                    static_cast<SHORT>(row - 1)};
  if (!::WriteConsoleOutputW(buffer, cells.data(), COORD{width, 1}, COORD{0, 0}, &region)) {
    fail(Reason::ConsoleNotWritten);
  }
}

void Terminal::State::fill_with_normal_blanks() const {
  const DWORD cells = static_cast<DWORD>(columns) * static_cast<DWORD>(rows);
  DWORD written = 0;
  ::FillConsoleOutputCharacterW(buffer, L' ', cells, COORD{0, 0}, &written);
  ::FillConsoleOutputAttribute(buffer, attribute_of(Cell{}, colour), cells, COORD{0, 0}, &written);
}

void Terminal::State::show_size_notice() const {
  fill_with_normal_blanks();
  const auto notice = size_notice(columns, rows);
  for (int row = 1; row <= static_cast<int>(notice.size()) && row <= rows; ++row) {
    const std::string& text = notice[static_cast<std::size_t>(row - 1)];
    const int length = std::min(static_cast<int>(text.size()), columns);
    if (length <= 0) continue;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(length));
    for (int column = 0; column < length; ++column) {
      cells[static_cast<std::size_t>(column)].Char.UnicodeChar =
          static_cast<WCHAR>(static_cast<unsigned char>(text[static_cast<std::size_t>(column)]));
      cells[static_cast<std::size_t>(column)].Attributes = attribute_of(Cell{}, colour);
    }
    write_row(row, cells);
  }
}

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
  std::vector<CHAR_INFO> cells(screen_columns);
  for (int row = 1; row <= screen_rows; ++row) {
    bool changed = false;
    for (int column = 1; column <= screen_columns; ++column) {
      const Cell& cell = grid.at(row, column);
      changed = changed || shown->at(row, column) != cell;
      CHAR_INFO& shown_as = cells[static_cast<std::size_t>(column - 1)];
      shown_as.Char.UnicodeChar = static_cast<WCHAR>(glyph_of(cell.byte));
      shown_as.Attributes = attribute_of(cell, colour);
    }
    if (changed) write_row(row, cells);
  }
  shown = grid;
}

KeyText Terminal::wait_for_key(const Grid& screen) {
  State& state = *state_;
  if (state.repeats > 0 && !state.too_small()) {
    --state.repeats;
    return state.repeated;
  }
  state.show(screen);
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!::ReadConsoleInputW(state.input, &record, 1, &got)) State::fail(Reason::ConsoleWentAway);
    if (got == 0) continue;
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      state.read_size();
      state.shown.reset();
      state.show(screen);
      continue;
    }
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (is_ctrl_c(key)) restore_and_end(interrupted_status);
    const auto text = key_text_of(key);
    if (!text) continue;
    // While the window is too small for the screen only q means anything.
    if (state.too_small() && !text->is_quit()) continue;
    if (key.wRepeatCount > 1) {
      state.repeated = *text;
      state.repeats = key.wRepeatCount - 1;
    }
    return *text;
  }
}

}  // namespace varnhol
