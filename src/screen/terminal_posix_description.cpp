/*
 * Turns the terminfo description that curses has loaded into ready byte strings and a table of 256
 * glyphs. The constructor looks up each capability once: sequences without numbers are expanded
 * there, while those with numbers keep their template and are expanded on first request into a
 * cache that numbered() and cursor_to() share. description_traits() works apart from the class and
 * asks the description itself. Both need setupterm to have succeeded first, and a string the
 * terminal lacks becomes an empty sequence.
 */
#include "screen/terminal_posix_description.hpp"

#include <curses.h>
#include <term.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <utility>

#include "screen/code_page_437.hpp"
#include "screen/locale_text.hpp"
#include "tables/utf16.hpp"

namespace varnhol {

namespace {

// plain() uses the value of a Sequence as the index here, so the order must follow that
// enumeration; numbered_names is tied to NumberedSequence in the same way.
constexpr std::array<const char*, sequence_count> plain_names{
    "home", "cr",  "cuf1",  "cub1",  "cud1", "cuu1", "clear", "el",   "sgr0",
    "bold", "rev", "smacs", "rmacs", "rmam", "smam", "smir",  "rmir", "ich1"};
constexpr std::array<const char*, numbered_sequence_count> numbered_names{
    "hpa", "vpa", "cuf", "cub", "cud", "cuu", "ech", "ich", "setaf", "setab"};

bool has_capability(const char* value) {
  // tigetstr gives null for a capability the terminal lacks and (char*)-1 for a name that is no
  // string capability; neither may be read as text.
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

const char* capability(const char* name) {
  const char* value = tigetstr(name);
  return has_capability(value) ? value : nullptr;
}

// tputs hands the bytes of a sequence, padding done, to a function of one character.
std::string* expanding = nullptr;
// tputs passes its function nothing but the character, so the target string has to come through
// `expanding`, which is set only while expanded() runs.
extern "C" int append_expanded(int character) {
  expanding->push_back(static_cast<char>(character));
  return character;
}

std::string expanded(const char* value) {
  std::string bytes;
  if (value == nullptr) return bytes;
  expanding = &bytes;
  // The 1 is the number of lines affected, by which tputs scales proportional padding.
  tputs(value, 1, append_expanded);
  expanding = nullptr;
  return bytes;
}

// The character the line-drawing set shows `vt100_character` with, from the description's pairs.
const char* line_drawing_character(const char* pairs, char vt100_character) {
  if (pairs == nullptr) return nullptr;
  // Steps by two, so a character is compared only with the first of each pair, and an odd one at
  // the end is ignored. A `vt100_character` of 0 matches nothing.
  for (const char* pair = pairs; pair[0] != '\0' && pair[1] != '\0'; pair += 2) {
    if (pair[0] == vt100_character) return pair + 1;
  }
  return nullptr;
}

}  // namespace

DescriptionSequences::DescriptionSequences() {
  for (std::size_t k = 0; k < plain_.size(); ++k) plain_[k] = expanded(capability(plain_names[k]));
  // Only pointers into the loaded description are kept, so it must stay loaded while numbered
  // sequences are still being made.
  for (std::size_t k = 0; k < numbered_.size(); ++k) numbered_[k] = capability(numbered_names[k]);
  cursor_address_ = capability("cup");
}

const std::string& DescriptionSequences::plain(Sequence sequence) {
  return plain_[static_cast<std::size_t>(sequence)];
}

const std::string& DescriptionSequences::numbered(NumberedSequence sequence, int number) {
  // The sequence plus one fills the upper half, which keeps these keys apart from those of
  // cursor_to(): value 0 with number 5 gives 0x100000005, while row 1, column 5 gives 0x10005
  // there.
  const long key = (static_cast<long>(sequence) + 1) << 32 | static_cast<unsigned int>(number);
  const auto found = made_.find(key);
  if (found != made_.end()) return found->second;
  const char* value = numbered_[static_cast<std::size_t>(sequence)];
  // Positions count from 0 in a description.
  const bool position =
      sequence == NumberedSequence::ColumnAddress || sequence == NumberedSequence::RowAddress;
  std::string bytes;
  if (value != nullptr) bytes = expanded(tiparm(value, position ? number - 1 : number));
  // References to elements of an unordered_map survive later insertions, so a returned string
  // stays valid as the cache grows.
  return made_.emplace(key, std::move(bytes)).first->second;
}

const std::string& DescriptionSequences::cursor_to(int row, int column) {
  // The column has the low 16 bits to itself and must stay below 65536; row 2, column 3 gives
  // 0x20003.
  const long key = static_cast<long>(row) << 16 | column;
  const auto found = made_.find(key);
  if (found != made_.end()) return found->second;
  std::string bytes;
  if (cursor_address_ != nullptr) bytes = expanded(tiparm(cursor_address_, row - 1, column - 1));
  return made_.emplace(key, std::move(bytes)).first->second;
}

TerminalTraits description_traits(bool utf8, bool colour, bool line_feed_moves_down) {
  TerminalTraits traits;
  // A missing flag gives 0 and a name that is no flag gives -1, hence the test for more than 0.
  traits.auto_margins = tigetflag("am") > 0;
  traits.eats_newline_glitch = tigetflag("xenl") > 0;
  traits.background_colour_erase = tigetflag("bce") > 0;
  const int colours = tigetnum("colors");
  // Colour needs both the foreground and the background sequence; otherwise `colours` keeps its
  // default.
  if (colour && capability("setaf") != nullptr && capability("setab") != nullptr && colours > 0) {
    traits.colours = colours;
  }
  traits.line_feed_moves_down = line_feed_moves_down;

  const char* pairs = capability("acsc");
  const bool line_drawing = capability("smacs") != nullptr;
  for (int byte = 0; byte < 256; ++byte) {
    Glyph& glyph = traits.glyphs[static_cast<std::size_t>(byte)];
    const char32_t code_point = glyph_of(static_cast<unsigned char>(byte));
    if (utf8) {
      append_utf8(glyph.bytes, code_point);
      continue;
    }
    // Without UTF-8 a glyph is shown in the locale's own character set (Latin-1 has the accented
    // letters) when it has one cell there; the pointer and the arrows fall back to line drawing,
    // or to the nearest ASCII where the terminal has none of them, anything else to a question
    // mark.
    if (shown_by_locale(code_point)) {
      std::mbstate_t state{};
      std::array<char, MB_LEN_MAX> bytes{};
      const std::size_t length =
          std::wcrtomb(bytes.data(), static_cast<wchar_t>(code_point), &state);
      glyph.bytes.assign(bytes.data(), length);
      continue;
    }
    char vt100_character = 0;
    char fallback = '?';
    switch (byte) {
      case 16: vt100_character = '+', fallback = '>'; break;
      case 24: vt100_character = '-', fallback = '^'; break;
      case 25: vt100_character = '.', fallback = 'v'; break;
      default: break;
    }
    // Without smacs there is no way to switch to the line-drawing set, so its pairs are not
    // consulted. For byte 25 a pair ".Y" gives 'Y' in that set, and no such pair gives a plain
    // 'v'.
    const char* shown_as = line_drawing ? line_drawing_character(pairs, vt100_character) : nullptr;
    if (vt100_character != 0 && shown_as != nullptr) {
      glyph = {std::string(1, *shown_as), true};
    } else {
      glyph.bytes = std::string(1, fallback);
    }
  }
  return traits;
}

}  // namespace varnhol
