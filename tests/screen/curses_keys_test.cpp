// The POSIX terminal's curses key numbers as key texts, alone and among every character.
#include <curses.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "screen/keys.hpp"
#include "screen/terminal_posix.hpp"

namespace varnhol {
namespace {

// The keys curses names: each an extended key of its own, but for the keypad's Enter, which is
// the Enter key; the arrows carry the codes that move.
TEST(KeyTable, NamedKeysAreDistinctExtendedKeysButEnter) {
  std::vector<std::pair<std::string, int>> keys = {
      {"KEY_UP", KEY_UP},       {"KEY_DOWN", KEY_DOWN},   {"KEY_LEFT", KEY_LEFT},
      {"KEY_RIGHT", KEY_RIGHT}, {"KEY_HOME", KEY_HOME},   {"KEY_END", KEY_END},
      {"KEY_PPAGE", KEY_PPAGE}, {"KEY_NPAGE", KEY_NPAGE}, {"KEY_IC", KEY_IC},
      {"KEY_DC", KEY_DC}};
  // KEY_F computes a function key's number from n, so F1 to F12 can be added in a loop; with the
  // ten keys above, 22 keys go through the checks.
  for (int n = 1; n <= 12; ++n) keys.emplace_back("KEY_F(" + std::to_string(n) + ")", KEY_F(n));
  std::set<int> codes;
  for (const auto& [name, number] : keys) {
    const auto text = key_text_of_curses_key(number);
    // Stops the test when a key has no text, since the lines below dereference the optional.
    ASSERT_TRUE(text) << name;
    EXPECT_EQ(text->length, 2) << name;
    EXPECT_EQ(text->first, 0) << name;
    // insert reports false for a code already in the set, so the failure names the later of the
    // two keys that share it.
    EXPECT_TRUE(codes.insert(text->code()).second) << name << " shares its code";
  }
  EXPECT_EQ(key_text_of_curses_key(KEY_UP)->code(), up_code);
  EXPECT_EQ(key_text_of_curses_key(KEY_DOWN)->code(), down_code);
  // An optional equals a plain key text only when it holds one, so an empty answer fails here
  // without being dereferenced.
  EXPECT_EQ(key_text_of_curses_key(KEY_ENTER), key_text_of_character(U'\r'));
  // Shift with an arrow is the arrow, as on the DOS keyboard.
  EXPECT_EQ(key_text_of_curses_key(KEY_SR), key_text_of_curses_key(KEY_UP));
  EXPECT_EQ(key_text_of_curses_key(KEY_SF), key_text_of_curses_key(KEY_DOWN));
}

TEST(KeyTable, OtherNamedKeysMeanNothing) {
  // KEY_F(0) and KEY_F(13) are the nearest neighbours of the accepted F1 to F12, and KEY_MAX + 5
  // lies above the numbers curses defines itself.
  const std::pair<const char*, int> others[] = {
      {"KEY_RESIZE", KEY_RESIZE},
      {"KEY_BACKSPACE", KEY_BACKSPACE},
      {"KEY_MOUSE", KEY_MOUSE},
      {"KEY_BTAB", KEY_BTAB},
      {"KEY_F(0)", KEY_F(0)},
      {"KEY_F(13)", KEY_F(13)},
      {"KEY_SUSPEND", KEY_SUSPEND},
      {"a key the description names itself (kUP5)", KEY_MAX + 5},
      {"no key", 0},
      {"a character", 'A'},
      {"ERR", ERR}};
  for (const auto& [name, number] : others) {
    // No text at all is expected: an optional holding meaningless_key would also fail here.
    EXPECT_EQ(key_text_of_curses_key(number), std::nullopt) << name;
  }
}

// The keypad by NumLock, as a terminal sends it: with NumLock on its digits as characters, which
// type; with NumLock off the cursor keys it stands for, so that 8 and 2 move as on the DOS
// keyboard, and 5 nothing. A terminal that names the keypad's corners and centre on their own
// (ka1, kb2, ...) gives keys that act on nothing.
TEST(KeyTable, TheKeypadMovesOrTypesByNumLock) {
  struct KeypadKey {
    const char* name;
    char32_t digit;  // NumLock on
    int number;      // NumLock off: the curses key
    std::optional<KeyText> text;
  };
  const KeypadKey keypad[] = {
      {"keypad 0", U'0', KEY_IC, KeyText::extended(82)},
      {"keypad 1", U'1', KEY_END, KeyText::extended(79)},
      {"keypad 2", U'2', KEY_DOWN, KeyText::extended(80)},
      {"keypad 3", U'3', KEY_NPAGE, KeyText::extended(81)},
      {"keypad 4", U'4', KEY_LEFT, KeyText::extended(75)},
      {"keypad 5", U'5', KEY_B2, std::nullopt},
      {"keypad 6", U'6', KEY_RIGHT, KeyText::extended(77)},
      {"keypad 7", U'7', KEY_HOME, KeyText::extended(71)},
      {"keypad 8", U'8', KEY_UP, KeyText::extended(72)},
      {"keypad 9", U'9', KEY_PPAGE, KeyText::extended(73)},
      {"keypad .", U'.', KEY_DC, KeyText::extended(83)},
      {"keypad 7 named as a corner", U'7', KEY_A1, std::nullopt},
      {"keypad 9 named as a corner", U'9', KEY_A3, std::nullopt},
      {"keypad 1 named as a corner", U'1', KEY_C1, std::nullopt},
      {"keypad 3 named as a corner", U'3', KEY_C3, std::nullopt},
  };
  for (const KeypadKey& k : keypad) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(key_text_of_character(k.digit), KeyText::ordinary(static_cast<std::uint8_t>(k.digit)))
        << "NumLock on";
    EXPECT_EQ(key_text_of_curses_key(k.number), k.text) << "NumLock off";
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
  std::vector<std::pair<std::string, int>> named = {
      {"KEY_UP", KEY_UP},         {"KEY_DOWN", KEY_DOWN},   {"KEY_LEFT", KEY_LEFT},
      {"KEY_RIGHT", KEY_RIGHT},   {"KEY_HOME", KEY_HOME},   {"KEY_END", KEY_END},
      {"KEY_PPAGE", KEY_PPAGE},   {"KEY_NPAGE", KEY_NPAGE}, {"KEY_IC", KEY_IC},
      {"KEY_DC", KEY_DC},         {"KEY_ENTER", KEY_ENTER}, {"KEY_BACKSPACE", KEY_BACKSPACE},
      {"KEY_RESIZE", KEY_RESIZE}, {"KEY_BTAB", KEY_BTAB},   {"KEY_SR", KEY_SR},
      {"KEY_SF", KEY_SF},         {"KEY_A1", KEY_A1},       {"KEY_A3", KEY_A3},
      {"KEY_B2", KEY_B2},         {"KEY_C1", KEY_C1},       {"KEY_C3", KEY_C3}};
  for (int n = 0; n < 64; ++n) named.emplace_back("KEY_F(" + std::to_string(n) + ")", KEY_F(n));
  for (const auto& [name, number] : named) {
    if (const auto text = key_text_of_curses_key(number)) keys.emplace_back(name, *text);
  }
  return keys;
}

TEST(KeyTable, OnlyUpDownTheirShiftsEnterHPAndCtrlMMoveOrChoose) {
  const std::set<std::string> allowed = {"KEY_UP",
                                         "KEY_DOWN",
                                         "KEY_SR",
                                         "KEY_SF",
                                         "KEY_ENTER",
                                         "U+" + std::to_string(U'H'),
                                         "U+" + std::to_string(U'P'),
                                         "U+" + std::to_string(U'\r')};
  std::set<std::string> found;
  for (const auto& [key, text] : every_key()) {
    // Only the code is compared, not the length, so ordinary 'H' and 'P' count beside the arrows.
    if (text.code() == up_code || text.code() == down_code || text.code() == enter_code) {
      found.insert(key);
    }
  }
  // Equality works both ways: a key outside the list that moves or chooses fails, and so does a
  // listed key that does not.
  EXPECT_EQ(found, allowed);
}

TEST(KeyTable, OnlyLowerCaseQQuits) {
  std::set<std::string> found;
  for (const auto& [key, text] : every_key()) {
    if (text.is_quit()) found.insert(key);
  }
  EXPECT_EQ(found, std::set<std::string>{"U+" + std::to_string(U'q')});
  // An extended key can carry the code of q and still must not quit, so is_quit cannot go by the
  // code alone.
  EXPECT_FALSE(KeyText::extended('q').is_quit());
  EXPECT_FALSE(meaningless_key.is_quit());
}

}  // namespace
}  // namespace varnhol
