// Key texts: what one key press yields. An ordinary key is one character, an extended key (arrows,
// function keys) a character 0 followed by its scan code. Only the key code, the last character,
// decides moving and choosing; only the whole text decides quitting.
#pragma once

#include <array>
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

  constexpr std::uint8_t code() const { return length == 2 ? second : first; }
  constexpr bool is_quit() const { return length == 1 && first == 'q'; }
  friend bool operator==(const KeyText&, const KeyText&) = default;
};

// Enter, the key that chooses, as it types: a carriage return.
inline constexpr std::uint8_t enter_code = '\r';

// A key whose code means nothing to any screen.
inline constexpr KeyText meaningless_key = KeyText::extended(0);

// The key text of a typed character: ASCII as itself, another character as its code-page-437
// byte when it has one that is not a control glyph, anything else meaningless.
KeyText key_text_of_character(char32_t character);

// The keys the program knows: every key that types no character and gives a key text on the DOS
// keyboard. Each platform's terminal tells which of them was pressed, with which modifiers, and
// this one table gives what DOS gave for it; a key that is none of them gives nothing.
enum class NamedKey : std::uint8_t {
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  KeypadEnter,
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// One row: what DOS gives for the key alone and with each modifier; of several modifiers Alt
// counts before Ctrl, and Ctrl before Shift. Shift with an arrow is the arrow.
struct KnownKey {
  NamedKey key;
  std::string_view name;
  KeyText alone;
  KeyText shift;
  KeyText ctrl;
  KeyText alt;
};

// clang-format off
inline constexpr std::array known_keys{
    KnownKey{NamedKey::Up, "Up", KeyText::extended(72), KeyText::extended(72), KeyText::extended(141), KeyText::extended(152)},
    KnownKey{NamedKey::Down, "Down", KeyText::extended(80), KeyText::extended(80), KeyText::extended(145), KeyText::extended(160)},
    KnownKey{NamedKey::Left, "Left", KeyText::extended(75), KeyText::extended(75), KeyText::extended(115), KeyText::extended(155)},
    KnownKey{NamedKey::Right, "Right", KeyText::extended(77), KeyText::extended(77), KeyText::extended(116), KeyText::extended(157)},
    KnownKey{NamedKey::Home, "Home", KeyText::extended(71), KeyText::extended(71), KeyText::extended(119), KeyText::extended(151)},
    KnownKey{NamedKey::End, "End", KeyText::extended(79), KeyText::extended(79), KeyText::extended(117), KeyText::extended(159)},
    KnownKey{NamedKey::PageUp, "PgUp", KeyText::extended(73), KeyText::extended(73), KeyText::extended(132), KeyText::extended(153)},
    KnownKey{NamedKey::PageDown, "PgDn", KeyText::extended(81), KeyText::extended(81), KeyText::extended(118), KeyText::extended(161)},
    KnownKey{NamedKey::Insert, "Ins", KeyText::extended(82), KeyText::extended(82), KeyText::extended(146), KeyText::extended(162)},
    KnownKey{NamedKey::Delete, "Del", KeyText::extended(83), KeyText::extended(83), KeyText::extended(147), KeyText::extended(163)},
    KnownKey{NamedKey::F1, "F1", KeyText::extended(59), KeyText::extended(84), KeyText::extended(94), KeyText::extended(104)},
    KnownKey{NamedKey::F2, "F2", KeyText::extended(60), KeyText::extended(85), KeyText::extended(95), KeyText::extended(105)},
    KnownKey{NamedKey::F3, "F3", KeyText::extended(61), KeyText::extended(86), KeyText::extended(96), KeyText::extended(106)},
    KnownKey{NamedKey::F4, "F4", KeyText::extended(62), KeyText::extended(87), KeyText::extended(97), KeyText::extended(107)},
    KnownKey{NamedKey::F5, "F5", KeyText::extended(63), KeyText::extended(88), KeyText::extended(98), KeyText::extended(108)},
    KnownKey{NamedKey::F6, "F6", KeyText::extended(64), KeyText::extended(89), KeyText::extended(99), KeyText::extended(109)},
    KnownKey{NamedKey::F7, "F7", KeyText::extended(65), KeyText::extended(90), KeyText::extended(100), KeyText::extended(110)},
    KnownKey{NamedKey::F8, "F8", KeyText::extended(66), KeyText::extended(91), KeyText::extended(101), KeyText::extended(111)},
    KnownKey{NamedKey::F9, "F9", KeyText::extended(67), KeyText::extended(92), KeyText::extended(102), KeyText::extended(112)},
    KnownKey{NamedKey::F10, "F10", KeyText::extended(68), KeyText::extended(93), KeyText::extended(103), KeyText::extended(113)},
    KnownKey{NamedKey::F11, "F11", KeyText::extended(133), KeyText::extended(135), KeyText::extended(137), KeyText::extended(139)},
    KnownKey{NamedKey::F12, "F12", KeyText::extended(134), KeyText::extended(136), KeyText::extended(138), KeyText::extended(140)},
    // The keypad's Enter is Enter; with Ctrl it is a line feed.
    KnownKey{NamedKey::KeypadEnter, "keypad Enter", KeyText::ordinary(enter_code), KeyText::ordinary(enter_code), KeyText::ordinary(10), KeyText::extended(166)},
};
// clang-format on

// A known key's row; the table is in the order of NamedKey.
constexpr const KnownKey& known_key(NamedKey key) {
  return known_keys[static_cast<std::size_t>(key)];
}

// The codes that move the pointer: the arrows'.
inline constexpr std::uint8_t up_code = known_key(NamedKey::Up).alone.code();
inline constexpr std::uint8_t down_code = known_key(NamedKey::Down).alone.code();

// What DOS gives for a known key with these modifiers.
KeyText dos_key_text(NamedKey key, Modifiers modifiers);

// What DOS gives for a key that types `character` with these modifiers: the character with Shift
// or Ctrl (Ctrl+letters type their control characters already) and with AltGr (Ctrl and Alt);
// with Alt alone, a letter or digit gives its DOS Alt code (Alt+H is 0 and 35), - and = theirs, and
// every other character nothing.
std::optional<KeyText> dos_key_text_of_character(char32_t character, Modifiers modifiers);

}  // namespace varnhol
