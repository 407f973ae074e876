#include "screen/keys.hpp"

#include <array>

#include "screen/code_page_437.hpp"

namespace varnhol {

namespace {

struct NamedKey {
  std::string_view name;
  KeyText text;
};

// clang-format off
constexpr std::array named_keys{
    NamedKey{"KEY_UP", KeyText::extended(72)},      NamedKey{"KEY_DOWN", KeyText::extended(80)},
    NamedKey{"KEY_LEFT", KeyText::extended(75)},    NamedKey{"KEY_RIGHT", KeyText::extended(77)},
    NamedKey{"KEY_HOME", KeyText::extended(71)},    NamedKey{"KEY_END", KeyText::extended(79)},
    NamedKey{"KEY_PPAGE", KeyText::extended(73)},   NamedKey{"KEY_NPAGE", KeyText::extended(81)},
    NamedKey{"KEY_IC", KeyText::extended(82)},      NamedKey{"KEY_DC", KeyText::extended(83)},
    NamedKey{"KEY_F(1)", KeyText::extended(59)},    NamedKey{"KEY_F(2)", KeyText::extended(60)},
    NamedKey{"KEY_F(3)", KeyText::extended(61)},    NamedKey{"KEY_F(4)", KeyText::extended(62)},
    NamedKey{"KEY_F(5)", KeyText::extended(63)},    NamedKey{"KEY_F(6)", KeyText::extended(64)},
    NamedKey{"KEY_F(7)", KeyText::extended(65)},    NamedKey{"KEY_F(8)", KeyText::extended(66)},
    NamedKey{"KEY_F(9)", KeyText::extended(67)},    NamedKey{"KEY_F(10)", KeyText::extended(68)},
    NamedKey{"KEY_F(11)", KeyText::extended(133)},  NamedKey{"KEY_F(12)", KeyText::extended(134)},
    NamedKey{"KEY_ENTER", KeyText::ordinary(13)},
};
// clang-format on

}  // namespace

std::optional<KeyText> key_text_of_named_key(std::string_view name) {
  for (const auto& key : named_keys) {
    if (key.name == name) return key.text;
  }
  return std::nullopt;
}

KeyText key_text_of_character(char32_t character) {
  if (character < 128) return KeyText::ordinary(static_cast<std::uint8_t>(character));
  // Bytes 1 to 31 and 127 show as glyphs on the screen but are control characters as keys.
  if (const auto byte = byte_of(character); byte && *byte >= 128) return KeyText::ordinary(*byte);
  return meaningless_key;
}

EscapeFollowing escape_following(std::u32string_view following) {
  if (following.empty()) return EscapeFollowing::Unfinished;
  if (following[0] != U'[' && following[0] != U'O') return EscapeFollowing::Character;
  const bool control_sequence = following[0] == U'[';
  bool intermediates = false;
  for (const char32_t c : following.substr(1)) {
    if (c >= 0x40 && c <= 0x7E) return EscapeFollowing::ControlSequence;
    if (c >= 0x30 && c <= 0x3F && !intermediates) continue;
    if (c >= 0x20 && c <= 0x2F && control_sequence) {
      intermediates = true;
      continue;
    }
    return EscapeFollowing::Character;
  }
  return EscapeFollowing::Unfinished;
}

bool InterruptedKeyWaits::wait_again(bool interrupted, std::chrono::steady_clock::duration waited) {
  if (!interrupted) {
    const bool stale = after_interruption_;
    after_interruption_ = false;
    return stale;
  }
  after_interruption_ = true;
  // An interruption after a real wait (Ctrl+Z and fg, a resize) starts the count anew.
  if (waited > quick) quick_interruptions_ = 0;
  return ++quick_interruptions_ <= quick_interruptions_allowed;
}

}  // namespace varnhol
