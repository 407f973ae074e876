// What the POSIX terminal decodes beyond the shared terminal header, for its tests.
#pragma once

#include <optional>

#include "screen/keys.hpp"

namespace varnhol {

// The key text of a key number that curses gives for a decoded key (KEY_UP, KEY_F(1),
// KEY_ENTER ...), or none when the key has no meaning here.
std::optional<KeyText> key_text_of_curses_key(int number);

}  // namespace varnhol
