// How the POSIX terminal reads keys from a byte stream: which characters after an Escape belong to
// a control sequence, and when a key wait that gave nothing is worth waiting again.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/keys.hpp"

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

// The key text of a key the terminal's description names by its capability ("kcuu1", "kf1",
// "kent" ...), or none when the key has no meaning here. Of the modified keys only Shift+Up and
// Shift+Down ("kri", "kind") have capabilities of their own; the others differ by terminal and
// give nothing.
std::optional<KeyText> key_text_of_key_capability(std::string_view capability);

// A key as the terminal sends it.
struct KeyString {
  std::string bytes;
  KeyText key;
};

// The keys of a description (capability and bytes, in its order) as the reader takes them. The
// cursor keys come in both of the forms a terminal sends, ESC O x in keypad mode and ESC [ x
// outside it (after Ctrl+Z and fg the first key may come before keypad mode is back), and the
// keypad's Enter as ESC O M where the description names no such key.
std::vector<KeyString> key_strings(const std::vector<std::pair<std::string, std::string>>& keys);

// Turns the bytes the terminal sends, in whatever bursts they come, into keys: a key of the
// description as its key text, any other character (in the locale's character set) as itself.
// A sequence the description does not know is swallowed whole; Escape before an ordinary
// character is that character; Escape alone, or before another Escape, gives no key of its own.
class KeyReader {
 public:
  explicit KeyReader(std::vector<KeyString> keys) : keys_(std::move(keys)) {}

  void add(std::string_view bytes) { pending_ += bytes; }
  bool empty() const { return pending_.empty(); }
  void clear() { pending_.clear(); }

  enum class Next {
    Key,         // `key` is the next key
    Incomplete,  // what came may still become a longer key: wait a moment for more
    Nothing,     // no byte is waiting
  };
  // `complete`: nothing more is coming for what has arrived (the wait after an Escape is over).
  // A sequence swallowed gives meaningless_key.
  Next next(KeyText& key, bool complete);

 private:
  std::vector<KeyString> keys_;
  std::string pending_;
};

}  // namespace varnhol
