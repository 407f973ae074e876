// What the screen tests share: key texts by name, a scripted keyboard that keeps the screen at
// every key wait, and pictures of the grid.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/keys.hpp"

namespace varnhol::testing {

// Key texts by name.
namespace key {
inline constexpr KeyText up = known_key(NamedKey::Up).alone;
inline constexpr KeyText down = known_key(NamedKey::Down).alone;
inline constexpr KeyText left = known_key(NamedKey::Left).alone;
inline constexpr KeyText right = known_key(NamedKey::Right).alone;
inline constexpr KeyText enter = KeyText::ordinary(enter_code);
inline constexpr KeyText escape = KeyText::ordinary('\x1b');
inline constexpr KeyText f1 = known_key(NamedKey::F1).alone;
inline constexpr KeyText home = known_key(NamedKey::Home).alone;
inline constexpr KeyText page_down = known_key(NamedKey::PageDown).alone;
inline constexpr KeyText q = KeyText::ordinary('q');
inline constexpr KeyText Q = KeyText::ordinary('Q');
inline constexpr KeyText H = KeyText::ordinary('H');
inline constexpr KeyText P = KeyText::ordinary('P');
}  // namespace key

// Thrown when a screen asks for a key after the script has run out.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("the scripted keys ran out") {}
};

// Hands out its keys in order and keeps the screen as it stood at every key wait.
class ScriptedConsole : public Console {
 public:
  ScriptedConsole(std::initializer_list<KeyText> keys) : keys_(keys) {}
  explicit ScriptedConsole(std::vector<KeyText> keys) : keys_(std::move(keys)) {}

  KeyText wait_for_key(const Grid& screen) override;

  // The screen at each wait: screens()[0] before the first key.
  const std::vector<Grid>& screens() const { return screens_; }
  std::size_t keys_used() const { return next_; }
  bool all_keys_used() const { return next_ == keys_.size(); }

 private:
  std::vector<KeyText> keys_;
  std::size_t next_ = 0;
  std::vector<Grid> screens_;
};

// A grid with an x in the highlight colours in every cell: a screen that must be drawn over.
Grid scribbled_grid();

// 25 lines of glyphs (UTF-8), trailing blanks cut, joined with line breaks.
std::string picture(const Grid& grid);
// The bytes of the screen's character set that show UTF-8 `text`, glyph for glyph.
std::string code_page_437_text(const std::string& text);

// 25 lines, '#' for a highlight cell and '.' for a normal one, trailing dots cut.
std::string colour_picture(const Grid& grid);

}  // namespace varnhol::testing
