#include "fewest_bytes.hpp"

#include <curses.h>
#include <term.h>
// term.h names every capability as a macro; these two would hide ScreenModel's members.
#undef columns
#undef lines

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnhol::bench {

namespace {

// The price of something the terminal cannot do. A quarter of the largest long leaves room to add
// two such prices and a style change without overflow, and min still discards the sum.
constexpr long unusable = std::numeric_limits<long>::max() / 4;

struct Capabilities {
  std::string cup, home, hpa, vpa, cuf1, cuf, cub1, cub, cud1, cud, cuu1, cuu, cr;
  std::string el, ech, clear;
  bool bce = false;  // erasing fills with the current background
};
Capabilities capabilities;

// tigetstr gives a null pointer for a capability the terminal lacks and -1 for a name that is no
// string capability. Both become an empty string, which the three functions below price as
// unusable.
std::string capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

long length_of(const std::string& text) {
  return text.empty() ? unusable : static_cast<long>(text.size());
}

long parameterised(const std::string& text, int first, int second = 0) {
  if (text.empty()) return unusable;
  const char* result = tiparm(text.c_str(), first, second);
  return result ? static_cast<long>(std::string(result).size()) : unusable;
}

long repeated(const std::string& text, int count) {
  return text.empty() ? unusable : static_cast<long>(text.size()) * count;
}

long digits(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

// A blank shows only its background (and underline or reverse video, which carry the
// foreground): everything else about it is invisible.
bool is_plain_blank(const ScreenCell& cell) {
  return cell.character == U' ' && (cell.style.attributes & (underline | reverse)) == 0;
}

// Used to compare cells: two plain blanks on the same background count as equal even if one is
// bold or has another foreground, so no bytes are charged for a difference nobody can see.
ScreenCell visible(const ScreenCell& cell) {
  if (!is_plain_blank(cell)) return cell;
  ScreenCell seen = cell;
  seen.style.foreground = default_colour;
  seen.style.attributes = 0;
  return seen;
}

long utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The length of one colour parameter without separators. Colour 9 takes 2 as foreground (91) but 3
// as background (101); colour 208 takes 8 (38;5;208).
long colour_parameter(int colour, bool foreground) {
  if (colour == default_colour) return 2;      // 39, 49
  if (colour < 8) return 2;                    // 3n, 4n
  if (colour < 16) return foreground ? 2 : 3;  // 9n, 10n
  return 5 + digits(colour);                   // 38;5;n
}

// One SGR sequence from `from` to `to`: either the changed parts alone or a reset and all of `to`.
long style_change(const Style& from, const Style& to) {
  if (from == to) return 0;
  constexpr std::uint8_t all[] = {bold, dim, italic, underline, blink, reverse, invisible};
  auto sequence = [](long parameters_length, int count) {
    return 3 + parameters_length + (count > 0 ? count - 1 : 0);  // ESC [ ... m
  };
  // The changed parts alone. From the default style to bold on foreground 1 this is ESC[1;31m, 7
  // bytes, against 9 for ESC[0;1;31m.
  long changed = 0;
  int changed_count = 0;
  if (from.foreground != to.foreground)
    changed += colour_parameter(to.foreground, true), ++changed_count;
  if (from.background != to.background)
    changed += colour_parameter(to.background, false), ++changed_count;
  for (const std::uint8_t attribute : all) {
    const bool had = from.attributes & attribute;
    const bool wants = to.attributes & attribute;
    if (had == wants) continue;
    // Bold and dim go off together (22): turning one off and keeping the other is two codes.
    changed += wants ? 1 : 2;
    ++changed_count;
  }
  // A reset and then all that the new style needs. From bold and underline on foreground 1 to the
  // plain foreground, ESC[0;31m takes 7 bytes and ESC[22;24m 8, so here the reset wins.
  long reset = 1;  // 0
  int reset_count = 1;
  if (to.foreground != default_colour)
    reset += colour_parameter(to.foreground, true), ++reset_count;
  if (to.background != default_colour)
    reset += colour_parameter(to.background, false), ++reset_count;
  for (const std::uint8_t attribute : all) {
    if (to.attributes & attribute) reset += 1, ++reset_count;
  }
  // Nothing can be shorter, since a sequence with any parameter takes at least 4 bytes.
  if (to == Style{}) return 3;  // ESC [ m
  return std::min(sequence(changed, changed_count), sequence(reset, reset_count));
}

// The style to write a cell in, starting from `current`: a plain blank keeps whatever of the
// current style does not show on it.
Style style_for(const ScreenCell& target, const Style& current) {
  if (!is_plain_blank(target)) return target.style;
  Style style = current;
  // The background shows on a blank and must be the target's; underline and reverse would show too
  // and must be off. Foreground, bold and the rest stay as they are, which saves changing them
  // back for the next letter.
  style.background = target.style.background;
  style.attributes &= static_cast<std::uint8_t>(~(underline | reverse));
  return style;
}

// The cheapest way to a cell: one absolute move, or a vertical and a horizontal part priced apart
// and added. From column 10 to 12 of row 5, ESC[6;13H takes 7 bytes and ESC[2C only 4, so the
// second is taken where the terminal has it.
long move_cost(const CursorPosition& from, int row, int column, int rows) {
  if (!from.wrap_pending && from.row == row && from.column == column) return 0;
  // After a character in the last column the next one wraps to the start of the row below by
  // itself, so that move is free. In the last row it would scroll the screen, hence the test
  // against rows.
  if (from.wrap_pending && row == from.row + 1 && column == 0 && from.row + 1 < rows) return 0;
  const auto& c = capabilities;
  long best = row == 0 && column == 0 ? std::min(length_of(c.home), parameterised(c.cup, 0, 0))
                                      : parameterised(c.cup, row, column);
  long vertical = unusable;
  if (row == from.row) vertical = 0;
  vertical = std::min(vertical, parameterised(c.vpa, row));
  if (row > from.row) {
    vertical = std::min(
        {vertical, parameterised(c.cud, row - from.row), repeated(c.cud1, row - from.row)});
  }
  if (row < from.row) {
    vertical = std::min(
        {vertical, parameterised(c.cuu, from.row - row), repeated(c.cuu1, from.row - row)});
  }
  long horizontal = unusable;
  // With a wrap pending the cursor stands on the last column, but the next character would go to
  // the next row. Staying in that cell therefore still needs a real move.
  if (column == from.column && !(from.wrap_pending && row == from.row)) horizontal = 0;
  horizontal = std::min(horizontal, parameterised(c.hpa, column));
  const long return_cost = length_of(c.cr);
  if (column == 0) horizontal = std::min(horizontal, return_cost);
  if (column > 0) {
    horizontal = std::min({horizontal, return_cost + parameterised(c.cuf, column),
                           return_cost + repeated(c.cuf1, column)});
  }
  if (column > from.column) {
    horizontal = std::min({horizontal, parameterised(c.cuf, column - from.column),
                           repeated(c.cuf1, column - from.column)});
  }
  if (column < from.column) {
    horizontal = std::min({horizontal, parameterised(c.cub, from.column - column),
                           repeated(c.cub1, from.column - column)});
  }
  return std::min(best, vertical + horizontal);
}

}  // namespace

void load_terminal_description(const std::string& terminal_type) {
  int error = 0;
  if (setupterm(terminal_type.c_str(), -1, &error) != OK) {
    throw std::runtime_error("unknown terminal type " + terminal_type);
  }
  auto& c = capabilities;
  c.cup = capability("cup"), c.home = capability("home"), c.hpa = capability("hpa");
  c.vpa = capability("vpa"), c.cuf1 = capability("cuf1"), c.cuf = capability("cuf");
  c.cub1 = capability("cub1"), c.cub = capability("cub"), c.cud1 = capability("cud1");
  c.cud = capability("cud"), c.cuu1 = capability("cuu1"), c.cuu = capability("cuu");
  c.cr = capability("cr");
  c.el = capability("el"), c.ech = capability("ech"), c.clear = capability("clear");
  c.bce = tigetflag("bce") > 0;
}

namespace {

// Whether an erase leaves a blank of `background`: on a terminal with background colour erase in
// any background, else only in the terminal's own.
bool erases_to(int background) { return capabilities.bce || background == default_colour; }

long cells_fewest(const ScreenModel& before, const ScreenModel& after) {
  const int rows = after.rows();
  const int column_count = after.columns();
  CursorPosition cursor = before.cursor();
  Style style = before.style();
  long total = 0;
  const long erase_to_end = length_of(capabilities.el);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < column_count; ++column) {
      const ScreenCell& target = after.at(row, column);
      if (visible(before.at(row, column)) == visible(target)) continue;

      // Either move there, or write the unchanged cells between here and there again.
      const long moved = move_cost(cursor, row, column, rows);
      long bridged = unusable;
      Style bridge_style = style;
      if (!cursor.wrap_pending && cursor.row == row && cursor.column < column) {
        bridged = 0;
        for (int between = cursor.column; between < column && bridged < moved; ++between) {
          const ScreenCell& cell = after.at(row, between);
          const Style next = style_for(cell, bridge_style);
          bridged += style_change(bridge_style, next) + utf8_length(cell.character);
          bridge_style = next;
        }
      }
      const Style moved_style = style_for(target, style);
      const long moved_total = moved + style_change(style, moved_style);

      // A run of changed blanks may be erased: to the row's end, or a number of cells.
      if (is_plain_blank(target) && erases_to(target.style.background)) {
        int end = column;  // the last blank alike from here, and the last of them that changed
        int last_changed = column;
        while (end + 1 < column_count && is_plain_blank(after.at(row, end + 1)) &&
               after.at(row, end + 1).style.background == target.style.background) {
          ++end;
          if (!(visible(before.at(row, end)) == visible(after.at(row, end)))) last_changed = end;
        }
        const long spaces = last_changed - column + 1;
        if (end == column_count - 1 && moved_total + erase_to_end < moved_total + spaces) {
          total += moved_total + erase_to_end;
          style = moved_style;
          cursor = {row, column, false};
          break;  // the rest of the row is done
        }
        const long erase = parameterised(capabilities.ech, static_cast<int>(spaces));
        if (erase < spaces) {
          total += moved_total + erase;
          style = moved_style;
          cursor = {row, column, false};
          column = last_changed;
          continue;
        }
      }

      const Style bridged_style = style_for(target, bridge_style);
      const long bridged_total = bridged + style_change(bridge_style, bridged_style);
      if (bridged_total < moved_total) {
        total += bridged_total;
        style = bridged_style;
      } else {
        total += moved_total;
        style = moved_style;
      }
      total += utf8_length(target.character);
      cursor = column == column_count - 1 ? CursorPosition{row, column, true}
                                          : CursorPosition{row, column + 1, false};
    }
  }
  return total;
}

}  // namespace

long fewest_bytes(const ScreenModel& before, const ScreenModel& after) {
  long best = cells_fewest(before, after);
  // Or clear the screen first, in the background most of the new screen's blanks have, where
  // the terminal clears in that background.
  if (capabilities.clear.empty()) return best;
  std::vector<int> backgrounds;
  for (int row = 0; row < after.rows(); ++row) {
    for (int column = 0; column < after.columns(); ++column) {
      const ScreenCell& cell = after.at(row, column);
      if (is_plain_blank(cell)) backgrounds.push_back(cell.style.background);
    }
  }
  if (backgrounds.empty()) return best;
  std::sort(backgrounds.begin(), backgrounds.end());
  int background = backgrounds.front();
  std::size_t most = 0;
  for (std::size_t k = 0; k < backgrounds.size();) {
    std::size_t next = k;
    while (next < backgrounds.size() && backgrounds[next] == backgrounds[k]) ++next;
    if (next - k > most) most = next - k, background = backgrounds[k];
    k = next;
  }
  if (!erases_to(background)) return best;
  ScreenModel cleared = before;
  std::string set = "\x1b[";
  set += background == default_colour ? "49" : "48;5;" + std::to_string(background);
  set += "m\x1b[H\x1b[2J";
  cleared.feed(set);
  const long clearing =
      style_change(before.style(), cleared.style()) + length_of(capabilities.clear);
  return std::min(best, clearing + cells_fewest(cleared, after));
}

}  // namespace varnhol::bench
