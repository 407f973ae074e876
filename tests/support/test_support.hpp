// What the in-process tests share: a scripted keyboard, pictures of the grid, and temporary save
// directories with real files.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/grid.hpp"
#include "screen/keyboard.hpp"

namespace varnhol::testing {

// Key texts by name.
namespace key {
inline constexpr KeyText up = KeyText::extended(72);
inline constexpr KeyText down = KeyText::extended(80);
inline constexpr KeyText left = KeyText::extended(75);
inline constexpr KeyText right = KeyText::extended(77);
inline constexpr KeyText enter = KeyText::ordinary(13);
inline constexpr KeyText escape = KeyText::ordinary(27);
inline constexpr KeyText f1 = KeyText::extended(59);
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
class ScriptedKeyboard : public Keyboard {
 public:
  ScriptedKeyboard(std::initializer_list<KeyText> keys) : keys_(keys) {}
  explicit ScriptedKeyboard(std::vector<KeyText> keys) : keys_(std::move(keys)) {}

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

// 25 lines of glyphs (UTF-8), trailing blanks cut, joined with line breaks.
std::string picture(const Grid& grid);
// 25 lines, '#' for a highlight cell and '.' for a normal one, trailing dots cut.
std::string colour_picture(const Grid& grid);

// A fresh directory under the system's temporary folder, removed with everything in it.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  // The directory as a save directory: its path with a final slash.
  std::string save_directory() const { return path_ + "/"; }
  std::string slot_path(int slot) const { return path_ + "/CIVIL" + std::to_string(slot) + ".SVE"; }

 private:
  std::string path_;
};

bool file_exists(const std::string& path);

// A real full file system: a small tmpfs mounted (as root) in a temporary directory of its own
// and unmounted when it goes, whatever the test did. Where mounting is refused, mounted() is false
// and refusal() says why, for the test to skip.
class FullFileSystem {
 public:
  FullFileSystem();
  ~FullFileSystem();
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }
  // The mount point as a save directory, with a final slash.
  std::string save_directory() const { return mount_point_ + "/"; }
  std::string slot_path(int slot) const {
    return save_directory() + "CIVIL" + std::to_string(slot) + ".SVE";
  }

  // Fills every free page with one file of filler: a file of length 0 then cannot grow.
  void fill() const;

 private:
  TemporaryDirectory directory_;
  std::string mount_point_;
  bool mounted_ = false;
  std::string refusal_;
};

}  // namespace varnhol::testing
