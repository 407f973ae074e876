// The POSIX terminal's keys, by the capabilities of the terminal's description that name them, as
// key texts, alone and among every character.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "screen/keys.hpp"
#include "screen/terminal_posix_keys.hpp"

namespace varnhol {
namespace {

// The keys a description names: each an extended key of its own, but for the keypad's Enter, which
// is the Enter key; the arrows carry the codes that move.
TEST(KeyTable, NamedKeysAreDistinctExtendedKeysButEnter) {
  std::vector<std::pair<std::string, std::string>> keys = {
      {"kcuu1", "kcuu1"}, {"kcud1", "kcud1"}, {"kcub1", "kcub1"}, {"kcuf1", "kcuf1"},
      {"khome", "khome"}, {"kend", "kend"},   {"kpp", "kpp"},     {"knp", "knp"},
      {"kich1", "kich1"}, {"kdch1", "kdch1"}};
  for (int n = 1; n <= 12; ++n)
    keys.emplace_back("kf" + std::to_string(n), "kf" + std::to_string(n));
  std::set<int> codes;
  for (const auto& [name, number] : keys) {
    const auto text = key_text_of_key_capability(number);
    ASSERT_TRUE(text) << name;
    EXPECT_EQ(text->length, 2) << name;
    EXPECT_EQ(text->first, 0) << name;
    EXPECT_TRUE(codes.insert(text->code()).second) << name << " shares its code";
  }
  EXPECT_EQ(key_text_of_key_capability("kcuu1")->code(), up_code);
  EXPECT_EQ(key_text_of_key_capability("kcud1")->code(), down_code);
  EXPECT_EQ(key_text_of_key_capability("kent"), key_text_of_character(U'\r'));
  // Shift with an arrow is the arrow, as on the DOS keyboard.
  EXPECT_EQ(key_text_of_key_capability("kri"), key_text_of_key_capability("kcuu1"));
  EXPECT_EQ(key_text_of_key_capability("kind"), key_text_of_key_capability("kcud1"));
}

TEST(KeyTable, OtherNamedKeysMeanNothing) {
  const std::pair<const char*, const char*> others[] = {
      {"kbs", "kbs"},
      {"kmous", "kmous"},
      {"kcbt", "kcbt"},
      {"kf0", "kf0"},
      {"kf13", "kf13"},
      {"kspd", "kspd"},
      {"a key the description names itself (kUP5)", "kUP5"},
      {"no key", ""},
      {"a character", "A"}};
  for (const auto& [name, number] : others) {
    EXPECT_EQ(key_text_of_key_capability(number), std::nullopt) << name;
  }
}

// The keypad by NumLock, as a terminal sends it: with NumLock on its digits as characters, which
// type; with NumLock off the cursor keys it stands for, so that 8 and 2 move as on the DOS
// keyboard, and 5 nothing. A terminal that names the keypad's corners and centre on their own
// (ka1, kb2, ...) gives keys that act on nothing.
TEST(KeyTable, TheKeypadMovesOrTypesByNumLock) {
  struct KeypadKey {
    const char* name;
    char32_t digit;      // NumLock on
    const char* number;  // NumLock off: the key's capability
    std::optional<KeyText> text;
  };
  const KeypadKey keypad[] = {
      {"keypad 0", U'0', "kich1", KeyText::extended(82)},
      {"keypad 1", U'1', "kend", KeyText::extended(79)},
      {"keypad 2", U'2', "kcud1", KeyText::extended(80)},
      {"keypad 3", U'3', "knp", KeyText::extended(81)},
      {"keypad 4", U'4', "kcub1", KeyText::extended(75)},
      {"keypad 5", U'5', "kb2", std::nullopt},
      {"keypad 6", U'6', "kcuf1", KeyText::extended(77)},
      {"keypad 7", U'7', "khome", KeyText::extended(71)},
      {"keypad 8", U'8', "kcuu1", KeyText::extended(72)},
      {"keypad 9", U'9', "kpp", KeyText::extended(73)},
      {"keypad .", U'.', "kdch1", KeyText::extended(83)},
      {"keypad 7 named as a corner", U'7', "ka1", std::nullopt},
      {"keypad 9 named as a corner", U'9', "ka3", std::nullopt},
      {"keypad 1 named as a corner", U'1', "kc1", std::nullopt},
      {"keypad 3 named as a corner", U'3', "kc3", std::nullopt},
  };
  for (const KeypadKey& k : keypad) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(key_text_of_character(k.digit), KeyText::ordinary(static_cast<std::uint8_t>(k.digit)))
        << "NumLock on";
    EXPECT_EQ(key_text_of_key_capability(k.number), k.text) << "NumLock off";
  }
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
  std::vector<std::pair<std::string, std::string>> named = {
      {"kcuu1", "kcuu1"}, {"kcud1", "kcud1"}, {"kcub1", "kcub1"}, {"kcuf1", "kcuf1"},
      {"khome", "khome"}, {"kend", "kend"},   {"kpp", "kpp"},     {"knp", "knp"},
      {"kich1", "kich1"}, {"kdch1", "kdch1"}, {"kent", "kent"},   {"kbs", "kbs"},
      {"kcbt", "kcbt"},   {"kri", "kri"},     {"kind", "kind"},   {"ka1", "ka1"},
      {"ka3", "ka3"},     {"kb2", "kb2"},     {"kc1", "kc1"},     {"kc3", "kc3"}};
  for (int n = 0; n < 64; ++n)
    named.emplace_back("kf" + std::to_string(n), "kf" + std::to_string(n));
  for (const auto& [name, number] : named) {
    if (const auto text = key_text_of_key_capability(number)) keys.emplace_back(name, *text);
  }
  return keys;
}

TEST(KeyTable, OnlyUpDownTheirShiftsEnterHPAndCtrlMMoveOrChoose) {
  const std::set<std::string> allowed = {"kcuu1",
                                         "kcud1",
                                         "kri",
                                         "kind",
                                         "kent",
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

}  // namespace
}  // namespace varnhol
