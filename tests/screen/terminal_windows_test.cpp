// The pure part of the Windows console, row by row: key events as the DOS keyboard's key texts,
// attributes, the changed run of a row, the ends of the control events and where the screen is
// drawn in the console's buffer.
#include "screen/terminal_windows.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "screen_pictures.hpp"

namespace varnhol {
namespace {

// Short names for the modifier bits of a key event, to be joined with | in the tables below.
constexpr DWORD shift = SHIFT_PRESSED;
constexpr DWORD ctrl = LEFT_CTRL_PRESSED;
constexpr DWORD alt = LEFT_ALT_PRESSED;
// Because this contains the left Ctrl bit, a check for Ctrl alone also matches AltGr. A character
// typed with AltGr, such as @, must still come out as itself and not as a Ctrl or Alt key.
constexpr DWORD alt_gr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;  // as Windows reports AltGr
// Set for the separate arrow keys and the keypad's Enter, clear for the keypad's arrows and the
// main Enter. The virtual key is the same in both cases, so only this bit tells them apart.
constexpr DWORD enhanced = ENHANCED_KEY;
constexpr DWORD num_lock = NUMLOCK_ON;

// Starts from a zeroed record, so a field that is not set here is 0. A character of 0 means that
// the key types nothing, and `down` is given only for the rows about a key going up.
KEY_EVENT_RECORD key_event(WORD virtual_key, WORD scan_code, wchar_t character, DWORD state,
                           bool down = true) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = down ? TRUE : FALSE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = virtual_key;
  key.wVirtualScanCode = scan_code;
  key.uChar.UnicodeChar = character;
  key.dwControlKeyState = state;
  return key;
}

// An empty `text` means that the event is no key at all and the wait goes on, whereas
// `meaningless_key` is a key text like any other.
struct KeyCase {
  const char* what;
  KEY_EVENT_RECORD event;
  std::optional<KeyText> text;
};

// Ordinary texts carry a character's byte, extended ones a DOS key number, so H and Up both have
// code 72 but differ in kind. Without modifiers an arrow's number is its scan code, 0x48 = 72; Alt
// with a letter also gives the scan code, 0x23 = 35 for H, while Alt+1 has scan code 2 and gives
// 120. A character typed as a number on the keypad arrives with the release of Alt, the one
// release in the table that gives a text.
const KeyCase key_cases[] = {
    // Characters as themselves.
    {"H", key_event('H', 0x23, L'H', shift), KeyText::ordinary(72)},
    {"P", key_event('P', 0x19, L'P', shift), KeyText::ordinary(80)},
    {"q", key_event('Q', 0x10, L'q', 0), KeyText::ordinary('q')},
    {"Enter", key_event(VK_RETURN, 0x1C, L'\r', 0), KeyText::ordinary(13)},
    {"Ctrl+M", key_event('M', 0x32, L'\r', ctrl), KeyText::ordinary(13)},
    {"Ctrl+H", key_event('H', 0x23, 8, ctrl), KeyText::ordinary(8)},
    {"Ctrl+Enter", key_event(VK_RETURN, 0x1C, L'\n', ctrl), KeyText::ordinary(10)},
    {"Escape", key_event(VK_ESCAPE, 0x01, 27, 0), KeyText::ordinary(27)},
    {"é", key_event(0xDE, 0x28, L'\u00e9', 0), KeyText::ordinary(0x82)},
    {"AltGr+@", key_event('Q', 0x10, L'@', alt_gr), KeyText::ordinary('@')},
    {"a half of a surrogate pair", key_event(0, 0, 0xD83D, 0), meaningless_key},
    // Alt with a letter or digit: its DOS Alt code, never the letter's own.
    {"Alt+H", key_event('H', 0x23, L'h', alt), KeyText::extended(35)},
    {"Alt+P", key_event('P', 0x19, L'p', alt), KeyText::extended(25)},
    {"Alt+Shift+H", key_event('H', 0x23, L'H', alt | shift), KeyText::extended(35)},
    {"Alt+1", key_event('1', 0x02, L'1', alt), KeyText::extended(120)},
    {"Alt+comma", key_event(VK_OEM_COMMA, 0x33, L',', alt), std::nullopt},
    // The keys without a character, with their modifiers as DOS numbers them.
    {"Up", key_event(VK_UP, 0x48, 0, enhanced), KeyText::extended(72)},
    {"Down", key_event(VK_DOWN, 0x50, 0, enhanced), KeyText::extended(80)},
    {"Shift+Up", key_event(VK_UP, 0x48, 0, enhanced | shift), KeyText::extended(72)},
    {"Shift+Down", key_event(VK_DOWN, 0x50, 0, enhanced | shift), KeyText::extended(80)},
    {"Ctrl+Up", key_event(VK_UP, 0x48, 0, enhanced | ctrl), KeyText::extended(141)},
    {"Ctrl+Down", key_event(VK_DOWN, 0x50, 0, enhanced | ctrl), KeyText::extended(145)},
    {"Alt+Up", key_event(VK_UP, 0x48, 0, enhanced | alt), KeyText::extended(152)},
    {"Alt+Down", key_event(VK_DOWN, 0x50, 0, enhanced | alt), KeyText::extended(160)},
    {"Left", key_event(VK_LEFT, 0x4B, 0, enhanced), KeyText::extended(75)},
    {"Home", key_event(VK_HOME, 0x47, 0, enhanced), KeyText::extended(71)},
    {"Del", key_event(VK_DELETE, 0x53, 0, enhanced), KeyText::extended(83)},
    {"Ctrl+PgDn", key_event(VK_NEXT, 0x51, 0, enhanced | ctrl), KeyText::extended(118)},
    {"F1", key_event(VK_F1, 0x3B, 0, 0), KeyText::extended(59)},
    {"Shift+F1", key_event(VK_F1, 0x3B, 0, shift), KeyText::extended(84)},
    {"Alt+F10", key_event(VK_F10, 0x44, 0, alt), KeyText::extended(113)},
    {"F12", key_event(VK_F12, 0x58, 0, 0), KeyText::extended(134)},
    // The keypad by NumLock: its digits, or the arrows it stands for.
    {"keypad 8, NumLock on", key_event(VK_NUMPAD8, 0x48, L'8', num_lock), KeyText::ordinary('8')},
    {"keypad 8, NumLock off", key_event(VK_UP, 0x48, 0, 0), KeyText::extended(72)},
    {"keypad 2, NumLock off", key_event(VK_DOWN, 0x50, 0, 0), KeyText::extended(80)},
    {"Ctrl+keypad 8, NumLock off", key_event(VK_UP, 0x48, 0, ctrl), KeyText::extended(141)},
    {"Alt+keypad 8, which types by number", key_event(VK_UP, 0x48, 0, alt), std::nullopt},
    {"Alt going up after keypad 7 and 2: the character 72",
     key_event(VK_MENU, 0x38, L'H', 0, false), KeyText::ordinary(72)},
    {"Alt going up after keypad 2, 3, 3: a glyph's byte",
     key_event(VK_MENU, 0x38, L'\u00e9', 0, false), KeyText::ordinary(0x82)},
    {"keypad Enter", key_event(VK_RETURN, 0x1C, L'\r', enhanced), KeyText::ordinary(13)},
    {"Ctrl+keypad Enter", key_event(VK_RETURN, 0x1C, 0, enhanced | ctrl), KeyText::ordinary(10)},
    // Nothing for every other key: scan code 13, 72 or 80 without a character is no key.
    {"Ctrl+=", key_event(VK_OEM_PLUS, 0x0D, 0, ctrl), std::nullopt},
    {"a dead key on scan code 13", key_event(VK_OEM_6, 0x0D, 0, 0), std::nullopt},
    {"a key without a character on scan code 72", key_event(VK_OEM_1, 0x48, 0, 0), std::nullopt},
    {"a key without a character on scan code 80", key_event(0xE5, 0x50, 0, 0), std::nullopt},
    {"Ctrl+2", key_event('2', 0x03, 0, ctrl), std::nullopt},
    {"Pause", key_event(VK_PAUSE, 0x45, 0, 0), std::nullopt},
    {"keypad 5, NumLock off", key_event(VK_CLEAR, 0x4C, 0, 0), std::nullopt},
    // Key-ups and modifiers alone.
    {"Up going up", key_event(VK_UP, 0x48, 0, enhanced, false), std::nullopt},
    {"H going up", key_event('H', 0x23, L'H', shift, false), std::nullopt},
    {"Shift", key_event(VK_SHIFT, 0x2A, 0, shift), std::nullopt},
    {"Ctrl", key_event(VK_CONTROL, 0x1D, 0, ctrl), std::nullopt},
    {"Alt", key_event(VK_MENU, 0x38, 0, alt), std::nullopt},
    {"the Windows key", key_event(VK_LWIN, 0x5B, 0, enhanced), std::nullopt},
    {"Caps Lock", key_event(VK_CAPITAL, 0x3A, 0, 0), std::nullopt},
    {"NumLock", key_event(VK_NUMLOCK, 0x45, 0, enhanced), std::nullopt},
};

// The name of the row is printed on failure, as the event itself would say little.
TEST(WindowsConsole, KeyEventsGiveTheDosKeyTexts) {
  for (const KeyCase& c : key_cases) {
    EXPECT_EQ(key_text_of(c.event), c.text) << c.what;
  }
}

// "No other key gives 72, 80 or 13": of every virtual key with every character code a key event can
// carry below 256 and every modifier, only Up, Down, H, P, Enter and Ctrl+M (and the keypad's
// arrows and Enter) move or choose.
TEST(WindowsConsole, OnlyTheDosKeysMoveOrChoose) {
  for (int virtual_key = 1; virtual_key < 256; ++virtual_key) {
    for (const DWORD state : {DWORD{0}, shift, ctrl, alt, alt_gr, enhanced, enhanced | ctrl,
                              num_lock, num_lock | shift}) {
      const auto text = key_text_of(key_event(static_cast<WORD>(virtual_key), 0x48, 0, state));
      if (!text ||
          (text->code() != up_code && text->code() != down_code && text->code() != enter_code)) {
        continue;
      }
      const bool arrow = virtual_key == VK_UP || virtual_key == VK_DOWN;
      const bool enter = virtual_key == VK_RETURN;
      EXPECT_TRUE((arrow && (state & (ctrl | alt)) == 0) || (enter && state == enhanced))
          << "virtual key " << virtual_key << " state " << state;
    }
  }
}

// The keypad by NumLock, as DOS reads it: with NumLock on a key types its digit (Shift gives the
// key it stands for again), with NumLock off it is that key, also under Ctrl; with Alt it types
// by number and gives nothing itself. The grey keys beside it keep their Alt codes.
TEST(WindowsConsole, TheKeypadMovesOrTypesByNumLock) {
  struct KeypadKey {
    const char* name;
    WORD digit_key;  // with NumLock on
    wchar_t digit;
    WORD navigation_key;  // with NumLock off, or Shift and NumLock on
    WORD scan_code;
    std::optional<KeyText> alone;  // NumLock off
    std::optional<KeyText> ctrl;   // NumLock off
  };
  const KeypadKey keypad[] = {
      {"keypad 0", VK_NUMPAD0, L'0', VK_INSERT, 0x52, KeyText::extended(82),
       KeyText::extended(146)},
      {"keypad 1", VK_NUMPAD1, L'1', VK_END, 0x4F, KeyText::extended(79), KeyText::extended(117)},
      {"keypad 2", VK_NUMPAD2, L'2', VK_DOWN, 0x50, KeyText::extended(80), KeyText::extended(145)},
      {"keypad 3", VK_NUMPAD3, L'3', VK_NEXT, 0x51, KeyText::extended(81), KeyText::extended(118)},
      {"keypad 4", VK_NUMPAD4, L'4', VK_LEFT, 0x4B, KeyText::extended(75), KeyText::extended(115)},
      {"keypad 5", VK_NUMPAD5, L'5', VK_CLEAR, 0x4C, std::nullopt, std::nullopt},
      {"keypad 6", VK_NUMPAD6, L'6', VK_RIGHT, 0x4D, KeyText::extended(77), KeyText::extended(116)},
      {"keypad 7", VK_NUMPAD7, L'7', VK_HOME, 0x47, KeyText::extended(71), KeyText::extended(119)},
      {"keypad 8", VK_NUMPAD8, L'8', VK_UP, 0x48, KeyText::extended(72), KeyText::extended(141)},
      {"keypad 9", VK_NUMPAD9, L'9', VK_PRIOR, 0x49, KeyText::extended(73), KeyText::extended(132)},
      {"keypad .", VK_DECIMAL, L'.', VK_DELETE, 0x53, KeyText::extended(83),
       KeyText::extended(147)},
  };
  for (const KeypadKey& k : keypad) {
    SCOPED_TRACE(k.name);
    const auto digit = static_cast<std::uint8_t>(k.digit);
    EXPECT_EQ(key_text_of(key_event(k.digit_key, k.scan_code, k.digit, num_lock)),
              KeyText::ordinary(digit))
        << "NumLock on";
    EXPECT_EQ(key_text_of(key_event(k.navigation_key, k.scan_code, 0, 0)), k.alone)
        << "NumLock off";
    EXPECT_EQ(key_text_of(key_event(k.navigation_key, k.scan_code, 0, num_lock | shift)), k.alone)
        << "Shift with NumLock on";
    EXPECT_EQ(key_text_of(key_event(k.navigation_key, k.scan_code, 0, ctrl)), k.ctrl)
        << "Ctrl, NumLock off";
    EXPECT_EQ(key_text_of(key_event(k.navigation_key, k.scan_code, 0, alt)), std::nullopt)
        << "Alt, NumLock off";
    EXPECT_EQ(key_text_of(key_event(k.digit_key, k.scan_code, 0, alt | num_lock)), std::nullopt)
        << "Alt, NumLock on";
  }
  // The grey keys carry the enhanced-key flag and keep their Alt codes.
  EXPECT_EQ(key_text_of(key_event(VK_HOME, 0x47, 0, enhanced | alt)), KeyText::extended(151));
  EXPECT_EQ(key_text_of(key_event(VK_PRIOR, 0x49, 0, enhanced | alt)), KeyText::extended(153));
  EXPECT_EQ(key_text_of(key_event(VK_UP, 0x48, 0, enhanced | alt)), KeyText::extended(152));
}

// Of every character a key event can carry, with every modifier, only H, P and the carriage return
// (Enter, Ctrl+M) move or choose, and only q (typed, or by number with Alt) quits.
TEST(WindowsConsole, OnlyHPAndEnterAmongCharactersMoveOrChooseAndOnlyQQuits) {
  std::set<std::pair<int, DWORD>> acting;
  std::set<std::pair<int, DWORD>> quitting;
  const DWORD states[] = {0, shift, ctrl, alt, alt | shift, alt_gr, num_lock, enhanced};
  for (int unit = 1; unit < 0x10000; ++unit) {
    const auto character = static_cast<wchar_t>(unit);
    for (const DWORD state : states) {
      const auto text = key_text_of(key_event(0, 0, character, state));
      if (!text) continue;
      if (text->code() == up_code || text->code() == down_code || text->code() == enter_code) {
        acting.insert({unit, state});
      }
      if (text->is_quit()) quitting.insert({unit, state});
    }
    const auto typed_by_number = key_text_of(key_event(VK_MENU, 0x38, character, 0, false));
    if (typed_by_number && typed_by_number->is_quit()) quitting.insert({unit, ~DWORD{0}});
  }
  std::set<std::pair<int, DWORD>> expected_acting;
  std::set<std::pair<int, DWORD>> expected_quitting{{'q', ~DWORD{0}}};
  for (const DWORD state : states) {
    if ((state & alt) != 0 && state != alt_gr) continue;  // Alt with a letter gives its Alt code
    for (const int unit : {'H', 'P', '\r'}) expected_acting.insert({unit, state});
    expected_quitting.insert({'q', state});
  }
  EXPECT_EQ(acting, expected_acting);
  EXPECT_EQ(quitting, expected_quitting);
}

// The background is the upper four bits and the foreground the lower four: 15 on 7 gives 7 * 16 +
// 15 = 0x7F. Without colours the highlight is the normal 0x07 with its halves exchanged, 0x70, so
// the pointer can still be seen.
TEST(WindowsConsole, AttributesAreTheDosOnesOrReversedWithoutColours) {
  const Cell normal{};
  const Cell highlight{'x', highlight_foreground, highlight_background};
  EXPECT_EQ(attribute_of(normal, true), 0x07);
  EXPECT_EQ(attribute_of(highlight, true), 0x1E);
  EXPECT_EQ(attribute_of(normal, false), 0x07);
  EXPECT_EQ(attribute_of(highlight, false), 0x70);
  EXPECT_EQ(attribute_of(Cell{'x', 15, 7}, true), 0x7F);
}

// The values are 128 plus a signal's number, as a shell reports it: 130 for SIGINT with Ctrl+C and
// Ctrl+Break, 129 for SIGHUP with closing, logging off and shutting down. 7 is none of the named
// events and has no status.
TEST(WindowsConsole, ControlEventsEndAsTheSignalsDo) {
  EXPECT_EQ(exit_status_of(CTRL_C_EVENT), 130u);
  EXPECT_EQ(exit_status_of(CTRL_BREAK_EVENT), 130u);
  EXPECT_EQ(exit_status_of(CTRL_CLOSE_EVENT), 129u);
  EXPECT_EQ(exit_status_of(CTRL_LOGOFF_EVENT), 129u);
  EXPECT_EQ(exit_status_of(CTRL_SHUTDOWN_EVENT), 129u);
  EXPECT_EQ(exit_status_of(7), std::nullopt);
}

// The window's size decides between the screen and the notice, whatever the buffer's size: Windows
// grows a buffer before its window, and the size is read between the two.
TEST(WindowsConsole, TheWindowDecidesBetweenScreenAndNotice) {
  struct SizeCase {
    const char* what;
    SMALL_RECT window;
    COORD buffer;
    bool screen;
  };
  const SizeCase cases[] = {
      {"80 x 25 in a buffer of its size", {0, 0, 79, 24}, {80, 25}, true},
      {"80 x 25 in a buffer grown first", {0, 0, 79, 24}, {120, 40}, true},
      {"70 x 20 in a buffer grown to 80 x 25 first", {0, 0, 69, 19}, {80, 25}, false},
      {"79 x 25", {0, 0, 78, 24}, {79, 25}, false},
      {"80 x 24", {0, 0, 79, 23}, {80, 24}, false},
      {"120 x 30 scrolled down a tall buffer", {0, 100, 119, 129}, {120, 9001}, true},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    info.dwSize = c.buffer;
    info.srWindow = c.window;
    const DrawingRegion region = drawing_region(info);
    EXPECT_EQ(region.shows_the_screen(), c.screen);
    EXPECT_EQ(region.columns, c.window.Right - c.window.Left + 1);
    EXPECT_EQ(region.rows, c.window.Bottom - c.window.Top + 1);
    EXPECT_EQ(region.origin.X, c.window.Left);
    EXPECT_EQ(region.origin.Y, c.window.Top);
  }
}

// The screen lands in the window, not at the buffer's top: a window scrolled down and right in a
// tall buffer gets every row at its own place, the fill covers the buffer, and the cursor stays in
// the window. The console's cursor (where it was left) plays no part.
TEST(WindowsConsole, TheScreenIsDrawnWhereTheWindowStands) {
  struct Cells {
    int row;
    int first;
    int last;
    SMALL_RECT target;
  };
  struct RegionCase {
    const char* what;
    SMALL_RECT window;
    COORD buffer;
    COORD console_cursor;
    std::vector<Cells> cells;
  };
  const RegionCase cases[] = {
      {"80 x 25 at the buffer's top",
       {0, 0, 79, 24},
       {80, 25},
       {5, 7},
       {{1, 1, 80, {0, 0, 79, 0}}, {25, 80, 80, {79, 24, 79, 24}}}},
      {"120 x 30 scrolled down a tall buffer",
       {0, 100, 119, 129},
       {120, 9001},
       {0, 300},
       {{1, 1, 80, {0, 100, 79, 100}},
        {7, 10, 25, {9, 106, 24, 106}},
        {25, 80, 80, {79, 124, 79, 124}}}},
      {"90 x 26 scrolled down and right",
       {30, 40, 119, 65},
       {200, 500},
       {0, 0},
       {{1, 1, 1, {30, 40, 30, 40}}, {25, 1, 80, {30, 64, 109, 64}}}},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.what);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    info.dwSize = c.buffer;
    info.srWindow = c.window;
    info.dwCursorPosition = c.console_cursor;
    const DrawingRegion region = drawing_region(info);
    EXPECT_EQ(region.buffer.X, c.buffer.X);
    EXPECT_EQ(region.buffer.Y, c.buffer.Y);
    EXPECT_EQ(region.cursor.X, c.window.Left) << "the screen's first cell";
    EXPECT_EQ(region.cursor.Y, c.window.Top);
    for (const Cells& cells : c.cells) {
      const SMALL_RECT target = region.cells(cells.row, cells.first, cells.last);
      EXPECT_EQ(target.Left, cells.target.Left) << "row " << cells.row;
      EXPECT_EQ(target.Top, cells.target.Top) << "row " << cells.row;
      EXPECT_EQ(target.Right, cells.target.Right) << "row " << cells.row;
      EXPECT_EQ(target.Bottom, cells.target.Bottom) << "row " << cells.row;
    }
  }
}

}  // namespace
}  // namespace varnhol
