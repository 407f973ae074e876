// Every output's text: control characters, the characters that reorder text and bytes that are no
// text in the user's character set never leave raw; each output writes them in its own escape
// ("\x9b" in messages and the listing, "\u009b" in JSON), and everything else stays.
#include "shell/printable_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <string>

#include "json_reader.hpp"
#include "screen/terminal.hpp"
#include "tables/utf16.hpp"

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

// Whether messages are read as UTF-8 now.
bool messages_in_utf8() {
  char32_t character = 0;
  return message_character("\xC3\xA9", character) == 2 && character == 0xE9;
}

// Messages in UTF-8 for one test: the C.UTF-8 locale where messages follow the locale; where they
// are UTF-8 whatever the locale (Windows), the locale plays no part.
class Utf8Messages {
 public:
  Utf8Messages() : locale_("C.UTF-8") {}
  bool ready() const { return messages_in_utf8(); }

 private:
  CharacterSet locale_;
};

std::string utf8(char32_t character) {
  std::string text;
  append_utf8(text, character);
  return text;
}

std::string hex_bytes(const std::string& text) {
  std::string out;
  for (const char c : text) {
    std::array<char, 5> escape{};
    std::snprintf(escape.data(), escape.size(), "\\x%02x", static_cast<unsigned char>(c));
    out += escape.data();
  }
  return out;
}

struct CodePointCase {
  const char* what;
  char32_t first;  // every code point from first to last is of the class
  char32_t last;
  bool shown;
};

// Each class of code point, with its neighbours on either side.
const CodePointCase code_point_cases[] = {
    {"C0 controls", 0x00, 0x1F, false},
    {"ASCII after the controls", 0x20, 0x7E, true},
    {"DEL", 0x7F, 0x7F, false},
    {"C1 controls", 0x80, 0x9F, false},
    {"Latin-1 letters and signs", 0xA0, 0xFF, true},
    {"Arabic letters beside the mark", 0x061B, 0x061B, true},
    {"Arabic letter mark", 0x061C, 0x061C, false},
    {"after the Arabic letter mark", 0x061D, 0x061D, true},
    {"zero width joiner", 0x200D, 0x200D, true},
    {"left-to-right and right-to-left marks", 0x200E, 0x200F, false},
    {"dashes and quotes before the separators", 0x2010, 0x2027, true},
    {"line and paragraph separators", 0x2028, 0x2029, false},
    {"embeddings, pop and overrides", 0x202A, 0x202E, false},
    {"narrow no-break space to invisible operators", 0x202F, 0x2065, true},
    {"isolates", 0x2066, 0x2069, false},
    {"after the isolates", 0x206A, 0x206F, true},
    {"a letter of another script", 0x6587, 0x6587, true},
    {"the replacement character", 0xFFFD, 0xFFFD, true},
    {"beyond the Basic Multilingual Plane", 0x1F600, 0x1F600, true},
};

// The C0 controls keep the escapes a C programmer reads; every other character not shown is its
// bytes.
std::string message_escape(char32_t character) {
  const std::array<const char*, 14> named{"\\000", "\\001", "\\002", "\\003", "\\004",
                                          "\\005", "\\006", "\\a",   "\\b",   "\\t",
                                          "\\n",   "\\v",   "\\f",   "\\r"};
  if (character < named.size()) return named[character];
  if (character < 0x20 || character == 0x7F) {
    std::array<char, 5> escape{};
    std::snprintf(escape.data(), escape.size(), "\\%03o", static_cast<unsigned>(character));
    return escape.data();
  }
  return hex_bytes(utf8(character));
}

std::string json_escape(char32_t character) {
  std::array<char, 7> escape{};
  std::snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(character));
  return escape.data();
}

TEST(OutputText, EachClassOfCodePointInEveryOutput) {
  const Utf8Messages messages;
  ASSERT_TRUE(messages.ready()) << "the C.UTF-8 locale is missing";
  for (const CodePointCase& c : code_point_cases) {
    SCOPED_TRACE(c.what);
    for (char32_t character = c.first; character <= c.last; ++character) {
      const std::string text = "a" + utf8(character) + "b";
      EXPECT_EQ(shown_as_it_is(character), c.shown)
          << "U+" << std::hex << static_cast<unsigned>(character);
      const std::string shown_in_message =
          "a" + (c.shown ? utf8(character) : message_escape(character)) + "b";
      EXPECT_EQ(printable_text(text), shown_in_message)
          << "U+" << std::hex << static_cast<unsigned>(character);
      const bool quote = character == '"' || character == '\\';
      const std::string in_json = quote     ? "\\" + utf8(character)
                                  : c.shown ? utf8(character)
                                            : json_escape(character);
      for (const TextCharacters from : {TextCharacters::Utf8, TextCharacters::Messages}) {
        const std::string json = json_string(text, from);
        EXPECT_EQ(json, "\"a" + in_json + "b\"")
            << "U+" << std::hex << static_cast<unsigned>(character);
        // What a parser reads back is the text itself.
        const testing::JsonRead read = testing::read_json(json);
        ASSERT_TRUE(read.value) << read.error << " in " << json;
        EXPECT_EQ(read.value->text, text) << "U+" << std::hex << static_cast<unsigned>(character);
      }
    }
  }
}

struct BytesCase {
  const char* what;
  std::string text;
  std::string in_message;  // and in the listing
  std::string in_json;     // without its quotes
};

// Bytes that are no UTF-8: the message shows each as \xNN, JSON as U+FFFD, one for each byte
// that starts no character, so that a parser reads every such name.
TEST(OutputText, BytesThatAreNoCharacter) {
  const Utf8Messages messages;
  ASSERT_TRUE(messages.ready()) << "the C.UTF-8 locale is missing";
  const std::string replacement = "\xEF\xBF\xBD";
  const BytesCase cases[] = {
      {"a lone C1 byte",
       "x\x9B"
       "2Jy",
       "x\\x9b2Jy", "x" + replacement + "2Jy"},
      {"bytes that start no character", "\xFF\xFE", "\\xff\\xfe", replacement + replacement},
      {"a character cut off at the end", "ab\xC3", "ab\\xc3", "ab" + replacement},
      {"an overlong encoding", "\xC0\xAF", "\\xc0\\xaf", replacement + replacement},
      {"an encoded surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80",
       replacement + replacement + replacement},
      {"a control right after an invalid byte", "\xC3\n", "\\xc3\\n", replacement + "\\u000a"},
      {"a NUL byte", std::string("a\0b", 3), "a\\000b", "a\\u0000b"},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printable_text(c.text), c.in_message);
    for (const TextCharacters from : {TextCharacters::Utf8, TextCharacters::Messages}) {
      const std::string json = json_string(c.text, from);
      EXPECT_EQ(json, "\"" + c.in_json + "\"");
      EXPECT_TRUE(testing::read_json(json).value) << json;
    }
  }
}

struct QuoteCase {
  const char* what;
  // A std::string, so that a case can hold a NUL by giving its length; converted from a plain
  // literal, the text would end at the first NUL.
  std::string text;
  std::string shown;
};

TEST(OutputText, MessagesKeepPathsAndQuoteWhatSteersTheTerminal) {
  const Utf8Messages messages;
  ASSERT_TRUE(messages.ready()) << "the C.UTF-8 locale is missing";
  const QuoteCase cases[] = {
      {"plain text", "Path not found: /saves/CIVIL0.SVE", "Path not found: /saves/CIVIL0.SVE"},
      {"backslashes of a DOS path stay", "C:\\MPS\\CIV\\CIVIL0.SVE", "C:\\MPS\\CIV\\CIVIL0.SVE"},
      {"accented letters and other scripts",
       "/home/m\xC3\xA9n\xC3\xA9lik/\xE6\x96\x87/\xF0\x9F\x98\x80",
       "/home/m\xC3\xA9n\xC3\xA9lik/\xE6\x96\x87/\xF0\x9F\x98\x80"},
      {"a title sequence", "/tmp/\x1B]2;owned\x07/", "/tmp/\\033]2;owned\\a/"},
      {"clearing the screen", "TERM=\x1B[2J\x1B[H", "TERM=\\033[2J\\033[H"},
      {"a C1 control sequence introducer",
       "x\xC2\x9B"
       "2Jy",
       "x\\xc2\\x9b2Jy"},
      {"a right-to-left override in a name",
       "/saves/\xE2\x80\xAE"
       "evs.1LIVIC",
       "/saves/\\xe2\\x80\\xae"
       "evs.1LIVIC"},
      {"empty", "", ""},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(printable_text(c.text), c.shown) << c.what;
  }
}

// In an 8-bit locale each byte is a character: 0x9B is the C1 control there, and JSON says so.
TEST(OutputText, InLatin1TheC1ControlsAreEscapedToo) {
  const CharacterSet latin1("fr_FR.ISO-8859-1");
  if (!latin1.set() || messages_in_utf8()) {
    GTEST_SKIP() << "messages do not follow an 8-bit locale here (fr_FR.ISO-8859-1 is missing, "
                    "or messages are UTF-8 whatever the locale)";
  }
  EXPECT_EQ(printable_text("/m\xE9n/\x9B"
                           "2J"),
            "/m\xE9n/\\x9b2J");
  const std::string json = json_string(
      "/m\xE9n/\x9B"
      "2J",
      TextCharacters::Messages);
  EXPECT_EQ(json, "\"/m\xC3\xA9n/\\u009b2J\"");
  const testing::JsonRead read = testing::read_json(json);
  ASSERT_TRUE(read.value) << read.error;
  EXPECT_EQ(read.value->text,
            "/m\xC3\xA9n/\xC2\x9B"
            "2J");
}

TEST(OutputText, InTheCLocaleEveryByteAbove127IsQuoted) {
  const CharacterSet ascii("C");
  ASSERT_TRUE(ascii.set());
  if (messages_in_utf8()) GTEST_SKIP() << "messages are UTF-8 whatever the locale here";
  const QuoteCase cases[] = {
      {"ASCII stays", "Disk full: /saves/CIVIL1.SVE", "Disk full: /saves/CIVIL1.SVE"},
      {"UTF-8 is no text here", "m\xC3\xA9n", "m\\xc3\\xa9n"},
      {"a lone C1 byte", "\x9B", "\\x9b"},
      {"escape", "\x1B[31m", "\\033[31m"},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(printable_text(c.text), c.shown) << c.what;
  }
  EXPECT_EQ(json_string("m\xC3\xA9n", TextCharacters::Messages), "\"m\xEF\xBF\xBD\xEF\xBF\xBDn\"");
}

TEST(OutputText, QuotedTextHoldsNoControlByte) {
  const Utf8Messages messages;
  ASSERT_TRUE(messages.ready()) << "the C.UTF-8 locale is missing";
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  const std::string shown = printable_text(every_byte + every_byte);
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "byte " << int{byte} << " in " << shown;
  }
  // A lone byte 0x80 to 0xFF is never valid UTF-8, so none passes through.
  EXPECT_EQ(shown.find_first_of(std::string("\x80\x9B\xC2\xFF", 4)), std::string::npos) << shown;
}

}  // namespace
}  // namespace varnhol
