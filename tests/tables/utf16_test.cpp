// The conversion between the program's UTF-8 and the UTF-16 of Windows' interfaces.
#include "tables/utf16.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varnhol {
namespace {

// Builds the text from numbers, one element per unit whatever the width of wchar_t, so even half
// of a surrogate pair can be written.
std::wstring units(std::initializer_list<unsigned> list) {
  std::wstring text;
  for (const unsigned unit : list) text += static_cast<wchar_t>(unit);
  return text;
}

TEST(Utf16, CharactersOfEveryLengthGoThereAndBack) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  // The pair for F0 9F 98 80 is worked out from U+1F600: less 0x10000 it is 0xF600, whose upper
  // ten bits give D800 + 3D = D83D and lower ten DC00 + 200 = DE00.
  const Case cases[] = {
      {"", units({})},
      {"C:\\CIV\\", units({'C', ':', '\\', 'C', 'I', 'V', '\\'})},
      {"\xc3\xa9", units({0xE9})},        // é
      {"\xd0\x81", units({0x401})},       // Ё
      {"\xe2\x96\xba", units({0x25BA})},  // ►
      {"\xef\xbf\xbf", units({0xFFFF})},
      {"\xf0\x9f\x98\x80", units({0xD83D, 0xDE00})},  // a character beyond the plane
      {"\xf4\x8f\xbf\xbf", units({0xDBFF, 0xDFFF})},  // the last code point
      {"a\xc3\xa9z", units({'a', 0xE9, 'z'})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf16_of(c.utf8), c.utf16);
    EXPECT_EQ(utf8_of(c.utf16), c.utf8);
  }
}

TEST(Utf16, WhatIsNoCharacterBecomesTheReplacementCharacter) {
  struct Case {
    const char* what;
    std::string utf8;
    std::wstring utf16;
  };
  // A well-shaped but forbidden sequence becomes one replacement as a whole, even at four bytes,
  // while stray continuation bytes get one each. An ASCII byte after a broken sequence survives.
  const Case cases[] = {
      {"a stray continuation byte", "a\x80z", units({'a', 0xFFFD, 'z'})},
      {"two stray continuation bytes", "\x80\x80", units({0xFFFD, 0xFFFD})},
      {"an overlong slash", "\xc0\xaf/", units({0xFFFD, '/'})},
      {"a surrogate", "\xed\xa0\x80!", units({0xFFFD, '!'})},
      {"past Unicode", "\xf4\x90\x80\x80", units({0xFFFD})},
      {"cut off at the end", "a\xe2\x96", units({'a', 0xFFFD})},
      {"a lead byte before an ASCII one", "\xc3z", units({0xFFFD, 'z'})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf16_of(c.utf8), c.utf16) << c.what;
  }
  // The literal is split because a hex escape takes in every hex digit after it, and 'b' is one.
  EXPECT_EQ(utf8_of(units({'a', 0xD800, 'b'})),
            "a\xef\xbf\xbd"
            "b")
      << "a high half alone";
  EXPECT_EQ(utf8_of(units({0xDC00})), "\xef\xbf\xbd") << "a low half alone";
  EXPECT_EQ(utf8_of(units({0xDE00, 0xD83D})), "\xef\xbf\xbd\xef\xbf\xbd") << "halves swapped";
}

// The result is the number of bytes the character takes, so the '!' is not counted; 0 stands for
// malformed or empty input.
TEST(Utf16, OneCharacterAtATime) {
  char32_t c = 0;
  EXPECT_EQ(utf8_character("\xe2\x96\xba!", c), 3u);
  EXPECT_EQ(c, U'\u25BA');
  EXPECT_EQ(utf8_character("\xe2\x96", c), 0u) << "cut off";
  EXPECT_EQ(utf8_character("\xe0\x80\x80", c), 0u) << "overlong";
  EXPECT_EQ(utf8_character("", c), 0u);
}

}  // namespace
}  // namespace varnhol
