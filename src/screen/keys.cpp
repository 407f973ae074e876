#include "screen/keys.hpp"

#include "screen/code_page_437.hpp"

namespace varnhol {

KeyText key_text_of_character(char32_t character) {
  if (character < 128) return KeyText::ordinary(static_cast<std::uint8_t>(character));
  // Bytes 1 to 31 and 127 show as glyphs on the screen but are control characters as keys.
  if (const auto byte = byte_of(character); byte && *byte >= 128) return KeyText::ordinary(*byte);
  return meaningless_key;
}

// The table is looked up by the key's number.
static_assert([] {
  for (std::size_t i = 0; i < known_keys.size(); ++i) {
    if (static_cast<std::size_t>(known_keys[i].key) != i) return false;
  }
  return true;
}());

KeyText dos_key_text(NamedKey key, Modifiers modifiers) {
  const KnownKey& row = known_key(key);
  if (modifiers.alt) return row.alt;
  if (modifiers.ctrl) return row.ctrl;
  if (modifiers.shift) return row.shift;
  return row.alone;
}

std::optional<KeyText> dos_key_text_of_character(char32_t character, Modifiers modifiers) {
  if (!modifiers.alt || modifiers.ctrl) return key_text_of_character(character);
  // The DOS Alt codes are the scan codes of the letter keys, and 120 on for the digits 1 to 9, 0.
  constexpr std::string_view letters_by_code = "QWERTYUIOP....ASDFGHJKL.....ZXCVBNM";
  constexpr std::uint8_t first_letter_code = 16;
  const char32_t upper = character >= U'a' && character <= U'z' ? character - 32 : character;
  if (upper >= U'A' && upper <= U'Z') {
    const auto at = letters_by_code.find(static_cast<char>(upper));
    return KeyText::extended(static_cast<std::uint8_t>(first_letter_code + at));
  }
  if (character >= U'1' && character <= U'9') {
    return KeyText::extended(static_cast<std::uint8_t>(120 + (character - U'1')));
  }
  if (character == U'0') return KeyText::extended(129);
  if (character == U'-') return KeyText::extended(130);
  if (character == U'=') return KeyText::extended(131);
  return std::nullopt;
}

}  // namespace varnhol
