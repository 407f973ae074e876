// Journeys during which something else changes the slot file: between the keys that open the
// editor and the Enter that writes, the file is removed, replaced or rewritten. The word goes only
// into the file the user saw; nothing is created where it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "demo_saves.hpp"
#include "journey_support.hpp"
#include "shell/failure.hpp"
#include "shell/main_loop.hpp"

namespace varnhol {
namespace {

using testing::Bytes;
using testing::TemporaryDirectory;
namespace key = testing::key;

// Hands out its keys in order and, just before key number `at` (from 0), does what another
// program does to the files while the user looks at the screen.
class KeyboardWithInterlude : public Keyboard {
 public:
  KeyboardWithInterlude(std::vector<KeyText> keys, std::size_t at, std::function<void()> interlude)
      : keys_(std::move(keys)), at_(at), interlude_(std::move(interlude)) {}

  KeyText wait_for_key(const Grid&) override {
    if (next_ == at_) interlude_();
    if (next_ == keys_.size()) throw testing::ScriptEnded();
    return keys_[next_++];
  }

  bool all_keys_used() const { return next_ == keys_.size(); }

 private:
  std::vector<KeyText> keys_;
  std::size_t at_;
  std::function<void()> interlude_;
  std::size_t next_ = 0;
};

// Slot 1 chosen, "Change Discovery" chosen: the menu has read the slot. The discovery change
// reads nothing, so the file is changed with its first key; Down and Enter then write 43.
const std::vector<KeyText> edit_discovery_of_slot_1 = {
    key::down, key::enter, key::down, key::down, key::enter, key::down, key::enter, key::q};
constexpr std::size_t first_editor_key = 5;

void ok(int result) { ASSERT_EQ(result, 0) << std::strerror(errno); }

struct ReplacedCase {
  const char* what;
  // Given the slot file's path and a save elsewhere, changes what stands at the path.
  std::function<void(const std::string& path, const std::string& elsewhere)> change;
};

TEST(FileChangedDuringTheEdit, ReplacedOrRemovedIsNotWritten) {
  const ReplacedCase cases[] = {
      {"removed", [](const std::string& path, const std::string&) { ok(::unlink(path.c_str())); }},
      {"another file renamed over it",
       [](const std::string& path, const std::string& elsewhere) {
         std::filesystem::copy_file(elsewhere, path + ".new");
         ok(::rename((path + ".new").c_str(), path.c_str()));
       }},
      {"replaced by a link to another save",
       [](const std::string& path, const std::string& elsewhere) {
         ok(::unlink(path.c_str()));
         ok(::symlink(elsewhere.c_str(), path.c_str()));
       }},
      {"made a directory",
       [](const std::string& path, const std::string&) {
         ok(::unlink(path.c_str()));
         ok(::mkdir(path.c_str(), 0755));
       }},
      {"replaced by a FIFO",
       [](const std::string& path, const std::string&) {
         ok(::unlink(path.c_str()));
         ok(::mkfifo(path.c_str(), 0666));
       }},
      {"replaced by a link to /dev/null",
       [](const std::string& path, const std::string&) {
         ok(::unlink(path.c_str()));
         ok(::symlink("/dev/null", path.c_str()));
       }},
      {"replaced by a dangling link",
       [](const std::string& path, const std::string&) {
         ok(::unlink(path.c_str()));
         ok(::symlink((path + ".gone").c_str(), path.c_str()));
       }},
  };
  for (const ReplacedCase& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    TemporaryDirectory other;
    demo::write_demo_saves(directory.path());
    const std::string elsewhere = other.path() + "/CIVIL1.SVE";
    const Bytes elsewhere_bytes = demo::make_save(demo::demo_slot(3), 555);
    demo::write_file(elsewhere, elsewhere_bytes);
    const std::string path = directory.slot_path(1);
    std::vector<Bytes> others;
    for (const int slot : {0, 2, 3}) others.push_back(demo::read_file(directory.slot_path(slot)));
    std::vector<std::string> entries_after;

    Grid grid;
    KeyboardWithInterlude keyboard(edit_discovery_of_slot_1, first_editor_key, [&] {
      c.change(path, elsewhere);
      entries_after = testing::listing(directory.path());
    });
    RunState state{directory.save_directory()};
    try {
      run_main_loop(grid, keyboard, state);
      ADD_FAILURE() << "the edit went through";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::PathFileAccessError);
      EXPECT_EQ(std::string(failure.what()),
                "Path/File access error: " + path +
                    " (the file was replaced or removed while it was being edited)");
    }
    EXPECT_EQ(keyboard.all_keys_used(), false) << "the overview came back";
    EXPECT_EQ(testing::listing(directory.path()), entries_after) << "something was created";
    EXPECT_EQ(demo::read_file(elsewhere), elsewhere_bytes);
    std::size_t index = 0;
    for (const int slot : {0, 2, 3}) {
      EXPECT_EQ(demo::read_file(directory.slot_path(slot)), others[index++]) << "slot " << slot;
    }
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      EXPECT_TRUE(std::filesystem::is_empty(path));
    }
  }
}

struct SameFileCase {
  const char* what;
  // Sets the slot up before the journey; gives the file that holds slot 1's save.
  std::function<std::string(const TemporaryDirectory& saves, const TemporaryDirectory& other)>
      place;
  // What happens to that file during the edit.
  std::function<void(const std::string& file)> meanwhile;
};

// The same file under another name, or rewritten in place by the game, is still the file the
// user saw: the word goes in, and only the word.
TEST(FileChangedDuringTheEdit, TheSameFileIsWritten) {
  const auto untouched = [](const std::string&) {};
  const SameFileCase cases[] = {
      {"a link to a save elsewhere",
       [](const TemporaryDirectory& saves, const TemporaryDirectory& other) {
         const std::string target = other.path() + "/game.sve";
         std::filesystem::rename(saves.slot_path(1), target);
         std::filesystem::create_symlink(target, saves.slot_path(1));
         return target;
       },
       untouched},
      {"a lower-case name",
       [](const TemporaryDirectory& saves, const TemporaryDirectory&) {
         const std::string lower = saves.path() + "/civil1.sve";
         std::filesystem::rename(saves.slot_path(1), lower);
         return lower;
       },
       untouched},
      {"rewritten in place by the game",
       [](const TemporaryDirectory& saves, const TemporaryDirectory&) {
         return saves.slot_path(1);
       },
       [](const std::string& file) {
         Bytes bytes = demo::read_file(file);
         bytes[300] ^= 0xFF;  // the game saved again, in place
         demo::write_file(file, bytes);
       }},
  };
  for (const SameFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    TemporaryDirectory other;
    demo::write_demo_saves(directory.path());
    const std::string file = c.place(directory, other);
    const auto entries = testing::listing(directory.path());
    Bytes expected;

    Grid grid;
    KeyboardWithInterlude keyboard(edit_discovery_of_slot_1, first_editor_key, [&] {
      c.meanwhile(file);
      expected = testing::with_word(demo::read_file(file), 14, 43);
    });
    RunState state{directory.save_directory()};
    ASSERT_NO_THROW(run_main_loop(grid, keyboard, state));
    EXPECT_TRUE(keyboard.all_keys_used());
    EXPECT_EQ(testing::differing_offsets(demo::read_file(file), expected),
              std::vector<std::size_t>{});
    EXPECT_EQ(testing::listing(directory.path()), entries);
  }
}

// Enter on the value the editor started from, after the game saved the slot again: the game's
// save stays exactly as the game wrote it, rather than taking back the word the menu read.
TEST(FileChangedDuringTheEdit, AValueConfirmedUnchangedKeepsTheOtherProgramsSave) {
  TemporaryDirectory directory;
  demo::write_demo_saves(directory.path());
  const std::string path = directory.slot_path(1);
  Bytes saved_by_the_game;
  Grid grid;
  // Slot 1, "Change Difficulty Level", Enter at once on the level read (3).
  KeyboardWithInterlude keyboard({key::down, key::enter, key::enter, key::enter, key::q}, 3, [&] {
    saved_by_the_game = demo::read_file(path);
    saved_by_the_game[10] = 4;  // the game changed the level meanwhile
    saved_by_the_game[14] = 7;
    demo::write_file(path, saved_by_the_game);
    testing::mark_unwritten(path);
  });
  RunState state{directory.save_directory()};
  ASSERT_NO_THROW(run_main_loop(grid, keyboard, state));
  EXPECT_TRUE(keyboard.all_keys_used());
  EXPECT_EQ(demo::read_file(path), saved_by_the_game);
  EXPECT_FALSE(testing::written_since_marked(path));
}

}  // namespace
}  // namespace varnhol
