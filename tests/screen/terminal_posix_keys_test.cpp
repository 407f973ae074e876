// The POSIX terminal's reading of a byte stream: the characters after an Escape and the waits a
// signal cuts short.
#include "screen/terminal_posix_keys.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace varnhol {
namespace {

TEST(EscapeFollowing, OnlyTheShapeOfAControlSequenceIsSwallowed) {
  using enum EscapeFollowing;
  struct EscapeCase {
    std::u32string following;
    EscapeFollowing shape;
  };
  const EscapeCase cases[] = {
      // Whole control sequences, known to some terminal or not.
      {U"[A", ControlSequence},
      {U"[H", ControlSequence},  // an H alone would move up
      {U"[99~", ControlSequence},
      {U"[1;5P", ControlSequence},
      {U"[?1;2c", ControlSequence},
      {U"[1 q", ControlSequence},  // with an intermediate byte
      {U"[@", ControlSequence},
      {U"OP", ControlSequence},  // a P alone would move down
      {U"OM", ControlSequence},
      {U"O5P", ControlSequence},
      {U"Oq", ControlSequence},
      // On the way to one.
      {U"", Unfinished},
      {U"[", Unfinished},
      {U"[1;", Unfinished},
      {U"[1 ", Unfinished},
      {U"O", Unfinished},
      {U"O2", Unfinished},
      // Escape and an ordinary character: that character is the key.
      {U"q", Character},
      {U"P", Character},
      {U"\r", Character},
      {U"\x1b", Character},
      {U"\u00e9", Character},
      {U"[\r", Character},   // a control inside breaks the shape
      {U"[1 2", Character},  // a parameter after an intermediate
      {U"O ", Character},    // no intermediates after O
      {U"[\u00e9", Character},
  };
  for (const EscapeCase& c : cases) {
    std::string shown;
    for (const char32_t ch : c.following) shown += "U+" + std::to_string(ch) + " ";
    EXPECT_EQ(escape_following(c.following), c.shape) << shown;
  }
}

TEST(InterruptedKeyWaits, AFewQuickInterruptionsAreWaitedThroughAndADeadTerminalIsNot) {
  using namespace std::chrono_literals;
  constexpr auto quick = 1ms;
  constexpr auto slow = 2s;
  constexpr int allowed = InterruptedKeyWaits::quick_interruptions_allowed;

  InterruptedKeyWaits dead;
  EXPECT_FALSE(dead.wait_again(false, quick)) << "an error that is no interruption ends at once";

  InterruptedKeyWaits spinning;
  for (int k = 1; k <= allowed; ++k) EXPECT_TRUE(spinning.wait_again(true, quick)) << k;
  EXPECT_FALSE(spinning.wait_again(true, quick)) << "a wait that never blocks ends";

  // A signal (a resize, Ctrl+Z and fg) after a real wait starts the count anew.
  InterruptedKeyWaits living;
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(living.wait_again(true, slow)) << "round " << round;
    for (int k = 2; k <= allowed; ++k) EXPECT_TRUE(living.wait_again(true, quick)) << k;
  }
  EXPECT_FALSE(living.wait_again(true, quick));

  // So does a key.
  InterruptedKeyWaits after_key;
  for (int k = 1; k < allowed; ++k) after_key.wait_again(true, quick);
  after_key.key_read();
  for (int k = 1; k <= allowed; ++k) EXPECT_TRUE(after_key.wait_again(true, quick)) << k;
  EXPECT_FALSE(after_key.wait_again(true, quick));
}

TEST(InterruptedKeyWaits, OneStaleFailureRightAfterAnInterruptionIsWaitedThrough) {
  using namespace std::chrono_literals;
  InterruptedKeyWaits waits;
  // After SIGCONT the next wait can fail at once without reading, and without EINTR.
  EXPECT_TRUE(waits.wait_again(true, 2s));
  EXPECT_TRUE(waits.wait_again(false, 0ms));
  EXPECT_FALSE(waits.wait_again(false, 0ms)) << "a second one is a dead terminal";

  InterruptedKeyWaits again;
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(again.wait_again(true, 2s)) << round;
    EXPECT_TRUE(again.wait_again(false, 0ms)) << round;
  }
  // A key in between uses the allowance up.
  InterruptedKeyWaits keyed;
  EXPECT_TRUE(keyed.wait_again(true, 2s));
  keyed.key_read();
  EXPECT_FALSE(keyed.wait_again(false, 0ms));
}

}  // namespace
}  // namespace varnhol
