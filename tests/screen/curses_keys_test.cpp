// The POSIX terminal's curses key numbers as key texts, alone and among every character.
#include <curses.h>
#include <gtest/gtest.h>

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

// Every character of the Basic Multilingual Plane and a few beyond it, and every named key.
std::vector<std::pair<std::string, KeyText>> every_key() {
  std::vector<std::pair<std::string, KeyText>> keys;
  for (char32_t c = 0; c < 0x10000; ++c) {
    // The name holds the number in decimal, so 'H' becomes "U+72"; the tests below build their
    // expected names the same way.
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
      {"KEY_SF", KEY_SF}};
  // F0 to F63 go well past the twelve that give a text, so a further function key that gained one
  // would be seen by the tests that search this list.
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
