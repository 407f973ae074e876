// UTF-8, the text of the whole program, and UTF-16, the text of Windows' own interfaces (file
// names, the command line, the console, the system's messages). Plain code with no system call,
// so that both platforms build and test it. The Windows files use it, and the JSON output,
// which is UTF-8 on every platform.
#pragma once

#include <string>
#include <string_view>

namespace varnhol {

// A byte sequence that is no UTF-8 character (a stray continuation byte, an overlong form, a
// surrogate, a code point past Unicode, a character cut off at the end) becomes U+FFFD: a lead
// byte and the continuation bytes behind it one each, a stray continuation byte one of its own.
std::wstring utf16_of(std::string_view text);
// A half of a surrogate pair without its other half becomes U+FFFD. Only the low 16 bits of each
// wchar_t count: a UTF-16 unit, as on Windows.
std::string utf8_of(std::wstring_view text);

// Appends the character in UTF-8.
void append_utf8(std::string& bytes, char32_t character);

// The length of the UTF-8 character that `text` starts with, and the character itself; 0 when the
// first bytes are no character, or one cut off at the end.
std::size_t utf8_character(std::string_view text, char32_t& character);

}  // namespace varnhol
