// The POSIX terminal's reading of a byte stream: keys from the description's key strings, the
// characters after an Escape, and the waits a signal cuts short.
#include "screen/terminal_posix_keys.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <string>
#include <utility>
#include <vector>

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

// A description's keys as xterm's names them: the cursor keys in keypad mode's form.
std::vector<KeyString> xterm_keys() {
  return key_strings({{"kcuu1", "\x1bOA"},
                      {"kcud1", "\x1bOB"},
                      {"kri", "\x1b[1;2A"},
                      {"kf1", "\x1bOP"},
                      {"kf5", "\x1b[15~"},
                      {"khome", "\x1bOH"},
                      {"kbs", "\x7f"},  // no key here
                      {"kent", ""}});   // named without bytes
}

// Reads every key from bytes that come in the given bursts, with the Escape wait over after the
// last: "·" between two keys that gave nothing (meaningless_key).
std::vector<KeyText> keys_of(const std::vector<std::string>& bursts) {
  KeyReader reader(xterm_keys());
  std::vector<KeyText> keys;
  for (std::size_t b = 0; b < bursts.size(); ++b) {
    reader.add(bursts[b]);
    const bool last = b + 1 == bursts.size();
    KeyText key{};
    for (;;) {
      const KeyReader::Next next = reader.next(key, false);
      if (next == KeyReader::Next::Key) {
        keys.push_back(key);
        continue;
      }
      if (next == KeyReader::Next::Incomplete && last &&
          reader.next(key, true) == KeyReader::Next::Key) {
        keys.push_back(key);
        continue;
      }
      break;
    }
  }
  return keys;
}

TEST(KeyReader, TakesKeysFromBurstsByTheDescriptionsKeyStrings) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale here";
  const KeyText up = known_key(NamedKey::Up).alone;
  const KeyText down = known_key(NamedKey::Down).alone;
  const KeyText f1 = known_key(NamedKey::F1).alone;
  const KeyText f5 = known_key(NamedKey::F5).alone;
  const KeyText enter = dos_key_text(NamedKey::KeypadEnter, {});
  const KeyText nothing = meaningless_key;
  const auto character = [](char32_t c) { return key_text_of_character(c); };
  struct ReadCase {
    const char* name;
    std::vector<std::string> bursts;
    std::vector<KeyText> keys;
  };
  const ReadCase cases[] = {
      {"a key in keypad mode", {"\x1bOA"}, {up}},
      {"the same key in the other cursor-key form", {"\x1b[A"}, {up}},
      {"keys typed ahead in one burst", {"\x1bOB\x1bOBq"}, {down, down, character('q')}},
      {"a key cut between two reads", {"\x1b[1;", "2A"}, {up}},
      {"Shift+Up, a key of its own in the description", {"\x1b[1;2A"}, {up}},
      {"a key with a number", {"\x1b[15~\x1bOP"}, {f5, f1}},
      {"the keypad's Enter, named by no description", {"\x1bOM"}, {enter}},
      {"a sequence no description knows is swallowed whole",
       {"\x1b[1;5Aq"},
       {nothing, character('q')}},
      {"Escape and a character is the character", {"\x1bq"}, {character('q')}},
      {"Escape alone is nothing, once the wait is over", {"\x1b"}, {nothing}},
      {"Escape before a key gives nothing of its own", {"\x1b\x1bOA"}, {nothing, up}},
      {"a character in UTF-8", {"\xc3\xa9"}, {character(U'\u00e9')}},
      {"a character cut between two reads", {"\xc3", "\xa9"}, {character(U'\u00e9')}},
      {"a byte that is no character", {"\xffq"}, {nothing, character('q')}},
      {"Enter, Ctrl+S and the byte of a key not taken",
       {"\r\x13\x7f"},
       {character('\r'), character(0x13), character(0x7f)}},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(keys_of(c.bursts), c.keys) << c.name;
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace varnhol
