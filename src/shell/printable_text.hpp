// Text for the outputs (standard error, the screens' messages, the line commands' listing and
// JSON) that can neither steer the terminal nor reorder what the user reads. A message may carry a
// path or a TERM value chosen by someone else: an escape sequence in a folder name would otherwise
// retitle the window or clear it when the message is printed, and a right-to-left override would
// show "evs.1LIVIC" for a name that ends quite differently.
#pragma once

#include <string>
#include <string_view>

namespace varnhol {

// Whether a character goes into every output as it is. Not so: the control characters (C0, DEL,
// C1), the bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069)
// and the line and paragraph separators (U+2028, U+2029). The one rule of every output; each
// writes the others in its own escape.
bool shown_as_it_is(char32_t character);

// The text with every character that is not shown as it is, and every byte that is not valid text
// in the character set of messages (the locale's; UTF-8 on Windows), written as a visible escape:
// "\n", "\t" and the like for the common C0 controls, "\033" for the other C0 controls and DEL,
// "\x9b" for each byte of any other such character and for a byte that is no character.
// Everything else, accented letters included, stays as it is.
std::string printable_text(std::string_view text);

// Which characters a text for JSON is in.
enum class TextCharacters {
  Utf8,     // names turned from code page 437, the program's own words
  Messages  // a path or a message: the character set of messages, as printable_text reads it
};

// A JSON string, quotes included, always in UTF-8: every character not shown as it is as "\u009b"
// (and the quote and the backslash escaped), and each byte that is no character as U+FFFD, so
// that a JSON parser reads back every character that the text's character set decodes.
std::string json_string(std::string_view text, TextCharacters characters);

}  // namespace varnhol
