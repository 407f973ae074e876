// The code-page-437 glyph table and the key table; the keys by the capabilities that name them
// are in key_capabilities_test.cpp, the reading of key bytes in terminal_posix_keys_test.cpp.
#include "screen/keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>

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

// Rows of the one key table, as the DOS keyboard numbers them, with and without modifiers.
TEST(KeyTable, KnownKeysGiveWhatDosGives) {
  const Modifiers none{};
  const Modifiers shift{true, false, false};
  const Modifiers ctrl{false, true, false};
  const Modifiers alt{false, false, true};
  const Modifiers ctrl_shift{true, true, false};
  const Modifiers ctrl_alt{false, true, true};
  struct KnownCase {
    NamedKey key;
    Modifiers modifiers;
    KeyText text;
  };
  const KnownCase cases[] = {
      {NamedKey::Up, none, KeyText::extended(72)},
      {NamedKey::Up, shift, KeyText::extended(72)},
      {NamedKey::Up, ctrl, KeyText::extended(141)},
      {NamedKey::Up, alt, KeyText::extended(152)},
      {NamedKey::Up, ctrl_shift, KeyText::extended(141)},
      {NamedKey::Up, ctrl_alt, KeyText::extended(152)},
      {NamedKey::Down, none, KeyText::extended(80)},
      {NamedKey::Down, shift, KeyText::extended(80)},
      {NamedKey::Down, ctrl, KeyText::extended(145)},
      {NamedKey::Down, alt, KeyText::extended(160)},
      {NamedKey::Left, ctrl, KeyText::extended(115)},
      {NamedKey::Right, alt, KeyText::extended(157)},
      {NamedKey::Home, none, KeyText::extended(71)},
      {NamedKey::End, ctrl, KeyText::extended(117)},
      {NamedKey::PageUp, ctrl, KeyText::extended(132)},
      {NamedKey::PageDown, alt, KeyText::extended(161)},
      {NamedKey::Insert, none, KeyText::extended(82)},
      {NamedKey::Delete, ctrl, KeyText::extended(147)},
      {NamedKey::F1, none, KeyText::extended(59)},
      {NamedKey::F1, shift, KeyText::extended(84)},
      {NamedKey::F10, ctrl, KeyText::extended(103)},
      {NamedKey::F10, alt, KeyText::extended(113)},
      {NamedKey::F11, none, KeyText::extended(133)},
      {NamedKey::F12, alt, KeyText::extended(140)},
      {NamedKey::KeypadEnter, none, KeyText::ordinary(13)},
      {NamedKey::KeypadEnter, ctrl, KeyText::ordinary(10)},
  };
  for (const KnownCase& c : cases) {
    SCOPED_TRACE(std::string(known_keys[static_cast<std::size_t>(c.key)].name) + " shift " +
                 std::to_string(c.modifiers.shift) + " ctrl " + std::to_string(c.modifiers.ctrl) +
                 " alt " + std::to_string(c.modifiers.alt));
    EXPECT_EQ(dos_key_text(c.key, c.modifiers), c.text);
  }
}

// "No other key gives 72, 80 or 13": of every known key with every set of modifiers, only Up and
// Down alone or with Shift move, and only the keypad's Enter alone or with Shift chooses.
TEST(KeyTable, OnlyTheArrowsAndEnterAloneOrWithShiftMoveOrChoose) {
  std::set<std::string> moving;
  std::set<std::string> choosing;
  std::set<std::pair<int, int>> texts;
  for (const KnownKey& row : known_keys) {
    for (int bits = 0; bits < 8; ++bits) {
      const Modifiers modifiers{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
      const KeyText text = dos_key_text(row.key, modifiers);
      const std::string name = std::string(row.name) + "/" + std::to_string(bits);
      if (text.code() == up_code || text.code() == down_code) moving.insert(name);
      if (text.code() == enter_code) choosing.insert(name);
      EXPECT_FALSE(text.is_quit()) << name;
    }
    // Alone and with each single modifier, no two keys give the same text, but Shift with an
    // arrow, keypad Enter and what the arrows give by themselves.
    for (const KeyText text : {row.alone, row.ctrl, row.alt}) {
      EXPECT_TRUE(texts.insert({text.length, text.code()}).second) << row.name;
    }
  }
  EXPECT_EQ(moving, (std::set<std::string>{"Up/0", "Up/1", "Down/0", "Down/1"}));
  EXPECT_EQ(choosing, (std::set<std::string>{"keypad Enter/0", "keypad Enter/1"}));
}

TEST(KeyTable, CharactersWithModifiersGiveWhatDosGives) {
  const Modifiers shift{true, false, false};
  const Modifiers ctrl{false, true, false};
  const Modifiers alt{false, false, true};
  const Modifiers alt_gr{false, true, true};
  const Modifiers alt_shift{true, false, true};
  struct CharacterCase {
    char32_t character;
    Modifiers modifiers;
    std::optional<KeyText> text;
  };
  const CharacterCase cases[] = {
      {U'H', shift, KeyText::ordinary(72)},
      {U'\x08', ctrl, KeyText::ordinary(8)},  // Ctrl+H types its control character
      {U'\r', ctrl, KeyText::ordinary(13)},   // Ctrl+M is Enter
      {U'h', alt, KeyText::extended(35)},     // Alt+H moves nowhere
      {U'H', alt_shift, KeyText::extended(35)},
      {U'p', alt, KeyText::extended(25)},
      {U'q', alt, KeyText::extended(16)},  // Alt+Q does not quit
      {U'a', alt, KeyText::extended(30)},
      {U'l', alt, KeyText::extended(38)},
      {U'z', alt, KeyText::extended(44)},
      {U'm', alt, KeyText::extended(50)},
      {U'1', alt, KeyText::extended(120)},
      {U'9', alt, KeyText::extended(128)},
      {U'0', alt, KeyText::extended(129)},
      {U'-', alt, KeyText::extended(130)},
      {U'=', alt, KeyText::extended(131)},
      {U',', alt, std::nullopt},
      {U'\r', alt, std::nullopt},
      {U'\u00e9', alt, std::nullopt},
      {U'@', alt_gr, KeyText::ordinary('@')},  // AltGr types the character
      {U'q', alt_gr, KeyText::ordinary('q')},
      {U'\u20ac', alt_gr, meaningless_key},
  };
  for (const CharacterCase& c : cases) {
    EXPECT_EQ(dos_key_text_of_character(c.character, c.modifiers), c.text)
        << "U+" << std::hex << static_cast<unsigned>(c.character) << " alt " << c.modifiers.alt;
  }
  // Alt with any letter or digit is an extended key whose code moves or chooses nothing.
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    const auto text = dos_key_text_of_character(c, alt);
    if (!text) continue;
    EXPECT_EQ(text->length, 2) << static_cast<char>(c);
    EXPECT_NE(text->code(), up_code);
    EXPECT_NE(text->code(), down_code);
    EXPECT_NE(text->code(), enter_code);
  }
}

}  // namespace
}  // namespace varnhol
