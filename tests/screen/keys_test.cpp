// The code-page-437 glyph table and the key table.
#include "screen/keys.hpp"

#include <curses.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "screen/code_page_437.hpp"
#include "screen/terminal_posix.hpp"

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

// The keys curses names: each an extended key of its own, but for the keypad's Enter, which is
// the Enter key; the arrows carry the codes that move.
TEST(KeyTable, NamedKeysAreDistinctExtendedKeysButEnter) {
  std::vector<std::pair<std::string, int>> keys = {
      {"KEY_UP", KEY_UP},       {"KEY_DOWN", KEY_DOWN},   {"KEY_LEFT", KEY_LEFT},
      {"KEY_RIGHT", KEY_RIGHT}, {"KEY_HOME", KEY_HOME},   {"KEY_END", KEY_END},
      {"KEY_PPAGE", KEY_PPAGE}, {"KEY_NPAGE", KEY_NPAGE}, {"KEY_IC", KEY_IC},
      {"KEY_DC", KEY_DC}};
  for (int n = 1; n <= 12; ++n) keys.emplace_back("KEY_F(" + std::to_string(n) + ")", KEY_F(n));
  std::set<int> codes;
  for (const auto& [name, number] : keys) {
    const auto text = key_text_of_curses_key(number);
    ASSERT_TRUE(text) << name;
    EXPECT_EQ(text->length, 2) << name;
    EXPECT_EQ(text->first, 0) << name;
    EXPECT_TRUE(codes.insert(text->code()).second) << name << " shares its code";
  }
  EXPECT_EQ(key_text_of_curses_key(KEY_UP)->code(), up_code);
  EXPECT_EQ(key_text_of_curses_key(KEY_DOWN)->code(), down_code);
  EXPECT_EQ(key_text_of_curses_key(KEY_ENTER), key_text_of_character(U'\r'));
}

TEST(KeyTable, OtherNamedKeysMeanNothing) {
  const std::pair<const char*, int> others[] = {
      {"KEY_RESIZE", KEY_RESIZE},
      {"KEY_BACKSPACE", KEY_BACKSPACE},
      {"KEY_MOUSE", KEY_MOUSE},
      {"KEY_BTAB", KEY_BTAB},
      {"KEY_F(0)", KEY_F(0)},
      {"KEY_F(13)", KEY_F(13)},
      {"KEY_SUSPEND", KEY_SUSPEND},
      {"KEY_SR", KEY_SR},
      {"a key the description names itself (kUP5)", KEY_MAX + 5},
      {"no key", 0},
      {"a character", 'A'},
      {"ERR", ERR}};
  for (const auto& [name, number] : others) {
    EXPECT_EQ(key_text_of_curses_key(number), std::nullopt) << name;
  }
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

// Every character of the Basic Multilingual Plane and a few beyond it, and every named key.
std::vector<std::pair<std::string, KeyText>> every_key() {
  std::vector<std::pair<std::string, KeyText>> keys;
  for (char32_t c = 0; c < 0x10000; ++c) {
    keys.emplace_back("U+" + std::to_string(c), key_text_of_character(c));
  }
  for (const char32_t c : {U'\U00010000', U'\U0001F600', U'\U0010FFFF'}) {
    keys.emplace_back("U+" + std::to_string(c), key_text_of_character(c));
  }
  std::vector<std::pair<std::string, int>> named = {
      {"KEY_UP", KEY_UP},         {"KEY_DOWN", KEY_DOWN},   {"KEY_LEFT", KEY_LEFT},
      {"KEY_RIGHT", KEY_RIGHT},   {"KEY_HOME", KEY_HOME},   {"KEY_END", KEY_END},
      {"KEY_PPAGE", KEY_PPAGE},   {"KEY_NPAGE", KEY_NPAGE}, {"KEY_IC", KEY_IC},
      {"KEY_DC", KEY_DC},         {"KEY_ENTER", KEY_ENTER}, {"KEY_BACKSPACE", KEY_BACKSPACE},
      {"KEY_RESIZE", KEY_RESIZE}, {"KEY_BTAB", KEY_BTAB}};
  for (int n = 0; n < 64; ++n) named.emplace_back("KEY_F(" + std::to_string(n) + ")", KEY_F(n));
  for (const auto& [name, number] : named) {
    if (const auto text = key_text_of_curses_key(number)) keys.emplace_back(name, *text);
  }
  return keys;
}

TEST(KeyTable, OnlyUpDownEnterHPAndCtrlMMoveOrChoose) {
  const std::set<std::string> allowed = {"KEY_UP",
                                         "KEY_DOWN",
                                         "KEY_ENTER",
                                         "U+" + std::to_string(U'H'),
                                         "U+" + std::to_string(U'P'),
                                         "U+" + std::to_string(U'\r')};
  std::set<std::string> found;
  for (const auto& [key, text] : every_key()) {
    if (text.code() == up_code || text.code() == down_code || text.code() == enter_code) {
      found.insert(key);
    }
  }
  EXPECT_EQ(found, allowed);
}

TEST(KeyTable, OnlyLowerCaseQQuits) {
  std::set<std::string> found;
  for (const auto& [key, text] : every_key()) {
    if (text.is_quit()) found.insert(key);
  }
  EXPECT_EQ(found, std::set<std::string>{"U+" + std::to_string(U'q')});
  EXPECT_FALSE(KeyText::extended('q').is_quit());
  EXPECT_FALSE(meaningless_key.is_quit());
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
