// The pure part of the Windows console: what the console file decides without calling the
// console, for its tests. Nothing here calls the system.
#pragma once

#include <windows.h>

#include <optional>

#include "screen/grid.hpp"
#include "screen/keys.hpp"

namespace varnhol {

// A console key event as the key text DOS gives for it, through the one key table: a character
// as itself, Alt with a letter or digit its DOS Alt code, the keys without a character that DOS
// knows with their modifiers, the keypad by NumLock as DOS reads it (Alt with the keypad types a
// character by its number, which comes as the character when Alt goes up; the keypad keys give
// nothing of their own then). Nothing for any other key going up, a modifier alone, a dead key or
// any other key. The repeat count is not looked at here.
std::optional<KeyText> key_text_of(const KEY_EVENT_RECORD& key);

// The console attribute of a cell: the DOS text attribute itself (foreground in bits 0 to 3,
// background in bits 4 to 6) in colour; without colours, normal cells light grey on black and
// marked ones reversed.
WORD attribute_of(const Cell& cell, bool colour);

// How the program ends on a console control event, as a POSIX shell reports a program killed by
// the matching signal: Ctrl+C and Ctrl+Break 130 (SIGINT), the console window closed, a log-off or
// a shut-down 129 (SIGHUP); nothing for an event that is none of these.
std::optional<UINT> exit_status_of(DWORD control_event);

// Where the program draws in its screen buffer, from the console's numbers alone. The window's
// size decides between the screen and the size notice; the screen is drawn from the window's top
// left corner, wherever the window stands in a buffer larger than itself; a blank fill covers the
// whole buffer, which is never made smaller; and the hidden cursor stands on the screen's first
// cell, inside the window, so that a console that brings its cursor into view keeps the window over
// the screen.
struct DrawingRegion {
  int columns;  // the window's size
  int rows;
  COORD origin;  // the buffer cell in the window's top left corner
  COORD buffer;  // the buffer's size
  COORD cursor;
  bool shows_the_screen() const;
  // The buffer cells of the window's row `row`, columns `first` to `last` (all from 1).
  SMALL_RECT cells(int row, int first, int last) const;
};
DrawingRegion drawing_region(const CONSOLE_SCREEN_BUFFER_INFO& info);

}  // namespace varnhol
