// How the POSIX terminal reads keys from a byte stream: which characters after an Escape belong to
// a control sequence, and when a key wait that gave nothing is worth waiting again.
#pragma once

#include <chrono>
#include <string_view>

namespace varnhol {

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
