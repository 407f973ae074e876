// Text for standard error that cannot steer the terminal. A message may carry a path or a TERM
// value chosen by someone else: an escape sequence in a folder name would otherwise retitle the
// window or clear it when the message is printed.
#pragma once

#include <string>
#include <string_view>

namespace varnhol {

// The text with every control character (C0, DEL, C1) and every byte that is not valid text in
// the character set of messages (the locale's; UTF-8 on Windows) shown as a visible escape: "\n",
// "\t" and the like for the common ones, "\033" for other C0 controls and DEL, "\x9b" for each
// byte of a C1 control and for a byte that is no character. Everything else, accented letters
// included, stays as it is.
std::string printable_text(std::string_view text);

}  // namespace varnhol
