// Key texts: what one key press yields. An ordinary key is one character, an extended key (arrows,
// function keys) a character 0 followed by its scan code. Only the key code, the last character,
// decides moving and choosing; only the whole text decides quitting.
#pragma once

#include <chrono>
#include <cstdint>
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

// The key text of a typed character: ASCII as itself, another character as its code-page-437
// byte when it has one that is not a control glyph, anything else meaningless.
KeyText key_text_of_character(char32_t character);

// What the characters that came right behind an Escape are, as far as they have arrived. A
// sequence the terminal description does not know must be swallowed whole (ESC O P taken apart
// would be a P, a move down), but Escape followed by an ordinary character is that character.
enum class EscapeFollowing {
  ControlSequence,  // "[", parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F and a final
                    // byte 0x40-0x7E; or "O", parameter bytes and a final byte
  Unfinished,       // could still become one
  Character,        // no control sequence: the first character is a key of its own
};
EscapeFollowing escape_following(std::u32string_view following);

// Tells a key wait that a signal cut short from one that no longer blocks. A signal interrupts a
// wait once or twice, and the wait right after an interruption may give up once more at once,
// without reading and without saying why; a terminal that has gone away answers at once, forever.
class InterruptedKeyWaits {
 public:
  // After a wait that gave no key: whether to wait again. `interrupted` is whether a signal
  // ended it, `waited` how long it had waited.
  bool wait_again(bool interrupted, std::chrono::steady_clock::duration waited);
  void key_read() { quick_interruptions_ = 0, after_interruption_ = false; }

  static constexpr int quick_interruptions_allowed = 4;
  static constexpr std::chrono::milliseconds quick{50};

 private:
  int quick_interruptions_ = 0;
  bool after_interruption_ = false;
};

}  // namespace varnhol
