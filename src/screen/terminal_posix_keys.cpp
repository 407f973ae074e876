/*
 * Classifying an Escape rescans all its characters on each call and keeps nothing, while the wait
 * logic carries a count and a flag from one wait to the next.
 */
#include "screen/terminal_posix_keys.hpp"

namespace varnhol {

EscapeFollowing escape_following(std::u32string_view following) {
  if (following.empty()) return EscapeFollowing::Unfinished;
  if (following[0] != U'[' && following[0] != U'O') return EscapeFollowing::Character;
  const bool control_sequence = following[0] == U'[';
  bool intermediates = false;
  for (const char32_t c : following.substr(1)) {
    if (c >= 0x40 && c <= 0x7E) return EscapeFollowing::ControlSequence;
    // Parameters must precede intermediates: in "[1 2" the "2" after the space fails both tests
    // and gives Character.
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
    // Reading the flag uses it up, so an interruption excuses one silent wait, not two in a row.
    const bool stale = after_interruption_;
    after_interruption_ = false;
    return stale;
  }
  after_interruption_ = true;
  // An interruption after a real wait (Ctrl+Z and fg, a resize) starts the count anew.
  if (waited > quick) quick_interruptions_ = 0;
  // Counts this interruption too: the fourth quick one still returns true, the fifth false.
  return ++quick_interruptions_ <= quick_interruptions_allowed;
}

}  // namespace varnhol
