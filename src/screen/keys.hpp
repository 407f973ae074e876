// Key texts: what one key press yields. An ordinary key is one character, an extended key (arrows,
// function keys) a character 0 followed by its scan code. Only the key code, the last character,
// decides moving and choosing; only the whole text decides quitting.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnhol {

struct KeyText {
  std::uint8_t length = 1;
  std::uint8_t first = 0;
  std::uint8_t second = 0;

  static constexpr KeyText ordinary(std::uint8_t code) { return {1, code, 0}; }
  static constexpr KeyText extended(std::uint8_t scan_code) { return {2, 0, scan_code}; }

  std::uint8_t code() const { return length == 2 ? second : first; }
  bool is_quit() const { return length == 1 && first == 'q'; }
  friend bool operator==(const KeyText&, const KeyText&) = default;
};

inline constexpr std::uint8_t up_code = 72;
inline constexpr std::uint8_t down_code = 80;
inline constexpr std::uint8_t enter_code = 13;

// A key whose code means nothing to any screen.
inline constexpr KeyText meaningless_key = KeyText::extended(0);

// The key text of a terminal's named key ("KEY_UP", "KEY_F(1)", "KEY_ENTER" ...), or none when the
// key has no meaning here.
std::optional<KeyText> key_text_of_named_key(std::string_view name);

// The key text of a typed character: ASCII as itself, another character as its code-page-437
// byte when it has one that is not a control glyph, anything else meaningless.
KeyText key_text_of_character(char32_t character);

}  // namespace varnhol
