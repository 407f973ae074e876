// The code-page-437 glyph table and the key table; the curses key numbers are in
// curses_keys_test.cpp.
#include "screen/keys.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "screen/code_page_437.hpp"

namespace varnhol {
namespace {

TEST(CodePage437, GlyphsAtTheLandmarkBytes) {
  struct Landmark {
    unsigned char byte;
    char32_t glyph;
  };
  const Landmark landmarks[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x10, U'\u25BA'}, {0x18, U'\u2191'}, {0x19, U'\u2193'},
      {0x1B, U'\u2190'}, {0x20, U' '},      {0x41, U'A'},      {0x5C, U'\\'},     {0x7E, U'~'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x82, U'\u00E9'}, {0x9B, U'\u00A2'}, {0xB0, U'\u2591'},
      {0xC4, U'\u2500'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Landmark& landmark : landmarks) {
    EXPECT_EQ(glyph_of(landmark.byte), landmark.glyph) << "byte " << int{landmark.byte};
  }
}

TEST(CodePage437, PrintableAsciiIsItselfAndEveryOtherGlyphIsDistinct) {
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_EQ(glyph_of(static_cast<unsigned char>(byte)), static_cast<char32_t>(byte));
  }
  std::set<char32_t> glyphs;
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t glyph = glyph_of(static_cast<unsigned char>(byte));
    // A glyph that is itself a control character would reach the terminal as one.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "byte " << byte;
    glyphs.insert(glyph);
  }
  EXPECT_EQ(glyphs.size(), 255u) << "only bytes 0 and 32 may share a glyph";
  EXPECT_EQ(glyph_of(0), glyph_of(0x20));
}

TEST(CodePage437, EveryGlyphLeadsBackToItsByte) {
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(byte_of(glyph_of(static_cast<unsigned char>(byte))), byte) << "byte " << byte;
  }
  EXPECT_EQ(byte_of(U' '), 0x20);
  EXPECT_EQ(byte_of(U'\u20AC'), std::nullopt);  // the euro sign is not in the code page
}

TEST(KeyTable, CharactersGiveTheirKeyTexts) {
  struct CharacterCase {
    char32_t character;
    KeyText text;
  };
  const CharacterCase cases[] = {
      {U'q', KeyText::ordinary('q')},
      {U'Q', KeyText::ordinary(81)},
      {U'H', KeyText::ordinary(72)},
      {U'P', KeyText::ordinary(80)},
      {U'\r', KeyText::ordinary(13)},  // Enter and Ctrl+M
      {U'\n', KeyText::ordinary(10)},  // Ctrl+J
      {U'\x1b', KeyText::ordinary(27)},
      {U'\0', KeyText::ordinary(0)},
      {U'\x7f', KeyText::ordinary(127)},
      {U'\u00C7', KeyText::ordinary(0x80)},
      {U'\u00E9', KeyText::ordinary(0x82)},
      {U'\u00A0', KeyText::ordinary(0xFF)},
      {U'\u2591', KeyText::ordinary(0xB0)},
      {U'\u25BA', meaningless_key},  // the glyph of byte 16, a control byte
      {U'\u2191', meaningless_key},  // the glyph of byte 24
      {U'\u2302', meaningless_key},  // the glyph of byte 127
      {U'\u20AC', meaningless_key},
      {U'\U0001F600', meaningless_key},
  };
  for (const CharacterCase& c : cases) {
    EXPECT_EQ(key_text_of_character(c.character), c.text)
        << "U+" << std::hex << static_cast<unsigned>(c.character);
  }
}

TEST(KeyTable, NonAsciiCharactersGiveTheirCodePageByteUnlessAControlGlyph) {
  for (int byte = 0x80; byte < 0x100; ++byte) {
    const char32_t glyph = glyph_of(static_cast<unsigned char>(byte));
    EXPECT_EQ(key_text_of_character(glyph), KeyText::ordinary(static_cast<std::uint8_t>(byte)))
        << "byte " << byte;
  }
  for (int byte = 0x01; byte < 0x20; ++byte) {
    EXPECT_EQ(key_text_of_character(glyph_of(static_cast<unsigned char>(byte))), meaningless_key)
        << "byte " << byte;
  }
  EXPECT_EQ(key_text_of_character(glyph_of(0x7F)), meaningless_key);
}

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
