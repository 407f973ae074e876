// Messages are quoted for the terminal: control characters and bytes that are no text in the
// user's character set become visible escapes, everything else stays.
#include "shell/printable_text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace varnhol {
namespace {

// Sets the character set for one test and puts the previous one back.
class CharacterSet {
 public:
  // With a null locale, setlocale only reports the current name. The text it returns belongs to
  // the C library and may change with the next setlocale call, so it is copied into previous_
  // before the body switches the locale.
  explicit CharacterSet(const char* locale) : previous_(std::setlocale(LC_CTYPE, nullptr)) {
    set_ = std::setlocale(LC_CTYPE, locale) != nullptr;
  }
  ~CharacterSet() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  CharacterSet(const CharacterSet&) = delete;
  CharacterSet& operator=(const CharacterSet&) = delete;
  // False when the system lacks the locale: setlocale then changes nothing, and the cases would
  // run in the old character set. Hence each test asserts this first.
  bool set() const { return set_; }

 private:
  std::string previous_;
  bool set_ = false;
};

struct QuoteCase {
  const char* what;
  // A std::string, so that a case can hold a NUL by giving its length; converted from a plain
  // literal, the text would end at the first NUL.
  std::string text;
  std::string shown;
};

TEST(PrintableText, QuotesControlsAndInvalidBytesInUtf8) {
  const CharacterSet utf8("C.UTF-8");
  ASSERT_TRUE(utf8.set()) << "the C.UTF-8 locale is missing";
  // ASCII controls are expected as a letter escape or three octal digits (0x1B is \033), invalid
  // bytes and C1 controls as two hex digits for each byte. Some literals are split after \x9B
  // because a hex escape takes in every hex digit that follows, here the 2.
  const QuoteCase cases[] = {
      {"plain text", "Path not found: /saves/CIVIL0.SVE", "Path not found: /saves/CIVIL0.SVE"},
      {"backslashes of a DOS path stay", "C:\\MPS\\CIV\\CIVIL0.SVE", "C:\\MPS\\CIV\\CIVIL0.SVE"},
      {"accented letters and other scripts",
       "/home/m\xC3\xA9n\xC3\xA9lik/\xE6\x96\x87/\xF0\x9F\x98\x80",
       "/home/m\xC3\xA9n\xC3\xA9lik/\xE6\x96\x87/\xF0\x9F\x98\x80"},
      {"a title sequence", "/tmp/\x1B]2;owned\x07/", "/tmp/\\033]2;owned\\a/"},
      {"clearing the screen", "TERM=\x1B[2J\x1B[H", "TERM=\\033[2J\\033[H"},
      {"common C0 controls", "a\nb\tc\rd\be\ff\vg", "a\\nb\\tc\\rd\\be\\ff\\vg"},
      {"other C0 controls and DEL", std::string("\x01\x1F\x7F", 3), "\\001\\037\\177"},
      {"a NUL byte", std::string("a\0b", 3), "a\\000b"},
      {"a C1 control as a character",
       "x\xC2\x9B"
       "2Jy",
       "x\\xc2\\x9b2Jy"},
      {"a C1 control as a lone byte",
       "x\x9B"
       "2Jy",
       "x\\x9b2Jy"},
      {"a byte that starts no character", "\xFF\xFE", "\\xff\\xfe"},
      {"a character cut off at the end", "ab\xC3", "ab\\xc3"},
      {"an overlong encoding", "\xC0\xAF", "\\xc0\\xaf"},
      {"a control right after an invalid byte", "\xC3\n", "\\xc3\\n"},
      {"the first character after the C1 block stays", "\xC2\xA0|\xC2\xA9", "\xC2\xA0|\xC2\xA9"},
      {"empty", "", ""},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(printable_text(c.text), c.shown) << c.what;
  }
}

// The é that stays as it is under UTF-8 becomes \xc3\xa9 here, one escape per byte: the result
// depends on the LC_CTYPE in force during the call.
TEST(PrintableText, InTheCLocaleEveryByteAbove127IsQuoted) {
  const CharacterSet ascii("C");
  ASSERT_TRUE(ascii.set());
  const QuoteCase cases[] = {
      {"ASCII stays", "Disk full: /saves/CIVIL1.SVE", "Disk full: /saves/CIVIL1.SVE"},
      {"UTF-8 is no text here", "m\xC3\xA9n", "m\\xc3\\xa9n"},
      {"a lone C1 byte", "\x9B", "\\x9b"},
      {"escape", "\x1B[31m", "\\033[31m"},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(printable_text(c.text), c.shown) << c.what;
  }
}

TEST(PrintableText, QuotedTextHoldsNoControlByte) {
  const CharacterSet utf8("C.UTF-8");
  ASSERT_TRUE(utf8.set());
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  // In rising order no lead byte is followed by a continuation byte (0xC2 is followed by 0xC3),
  // and where the two copies meet, 0xFF is followed by 0x00. So no two neighbours form a
  // character.
  const std::string shown = printable_text(every_byte + every_byte);
  for (const char c : shown) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for controls below 0x20
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "byte " << int{byte} << " in " << shown;
  }
  // A lone byte 0x80 to 0xFF is never valid UTF-8, so none passes through.
  EXPECT_EQ(shown.find_first_of(std::string("\x80\x9B\xC2\xFF", 4)), std::string::npos) << shown;
}

}  // namespace
}  // namespace varnhol
