// Journeys during which something else changes the slot file: between the keys that open the
// editor and the Enter that writes, the file is removed, replaced or rewritten. The word goes only
// into the file the user saw; nothing is created where it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "demo_saves.hpp"
#include "journey_support.hpp"
#include "savefile/slot_file.hpp"
#include "savefile/system_calls.hpp"
#include "shell/main_loop.hpp"
#include "tables/failure.hpp"

namespace varnhol {
namespace {

using testing::Bytes;
using testing::TemporaryDirectory;
namespace key = testing::key;

// Hands out its keys in order and, just before key number `at` (from 0), does what another
// program does to the files while the user looks at the screen.
class KeyboardWithInterlude : public Console {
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

// Where the save folder lies, for a save deleted and made anew at its name while the editor is
// open, as a game or a backup tool does: the new file gets the old one's inode number.
enum class Folder {
  OwnFileSystem,          // the test's temporary folder: delete, then copy anew
  OwnWithoutStatx,        // the same where the kernel has no statx: the generation is used
  RemountedTmpfs,         // a tmpfs unmounted and mounted again, its saves put back in order
  Ext4WithoutBirthTimes,  // 128-byte inodes: the inode generation tells the files apart
  Bindfs,                 // FUSE, neither birth time nor generation: the later change time tells
  Ntfs3g
};

void PrintTo(Folder folder, std::ostream* out) {
  *out << (folder == Folder::OwnFileSystem           ? "the test's own file system"
           : folder == Folder::OwnWithoutStatx       ? "the test's own file system, no statx"
           : folder == Folder::RemountedTmpfs        ? "a tmpfs mounted anew"
           : folder == Folder::Ext4WithoutBirthTimes ? "ext4 without birth times"
           : folder == Folder::Bindfs                ? "bindfs"
                                                     : "ntfs-3g");
}

ino_t inode_of(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class NewFileAtTheOldInodeNumber : public ::testing::TestWithParam<Folder> {};

TEST_P(NewFileAtTheOldInodeNumber, IsNotWrittenWhereTheOldFileIs) {
  const Folder where = GetParam();
  std::optional<TemporaryDirectory> own;
  std::optional<testing::ScratchFileSystem> scratch;
  std::string folder;
  // Every statx answers as a kernel without it does: more faults than any journey makes calls.
  std::optional<system_calls::FaultPlan> no_statx;
  if (where == Folder::OwnWithoutStatx) {
    const auto names = system_calls::call_names();
    if (std::find(names.begin(), names.end(), "statx") == names.end()) {
      GTEST_SKIP() << "this system has no statx to do without";
    }
    std::vector<system_calls::FaultPlan::Fault> faults;
    for (int nth = 1; nth <= 1000; ++nth) faults.push_back({"statx", nth, ENOSYS});
    no_statx.emplace(std::move(faults));
  }
  if (where == Folder::OwnFileSystem || where == Folder::OwnWithoutStatx) {
    folder = own.emplace().path();
  } else {
    scratch.emplace(where == Folder::RemountedTmpfs ? testing::ScratchFileSystem::Kind::Tmpfs
                    : where == Folder::Bindfs       ? testing::ScratchFileSystem::Kind::Bindfs
                    : where == Folder::Ntfs3g
                        ? testing::ScratchFileSystem::Kind::Ntfs3g
                        : testing::ScratchFileSystem::Kind::Ext4WithoutBirthTimes);
    if (!scratch->mounted()) GTEST_SKIP() << scratch->refusal();
    folder = scratch->path();
  }
  demo::write_demo_saves(folder);
  const std::string path = folder + "/CIVIL1.SVE";

  // The file the user saw is still written: what tells it apart is the same at every open.
  {
    const Bytes before = demo::read_file(path);
    Grid grid;
    KeyboardWithInterlude keyboard(edit_discovery_of_slot_1, first_editor_key, [] {});
    RunState state{folder + "/"};
    ASSERT_NO_THROW(run_main_loop(grid, keyboard, state));
    EXPECT_EQ(demo::read_file(path), testing::with_word(before, 14, 43));
  }
  if (where == Folder::Ext4WithoutBirthTimes || where == Folder::OwnWithoutStatx) {
    SaveFolder saves(folder + "/");
    const FileIdentity identity = SlotFile::open(saves, 1).identity();
    if (identity.birth[0] != 0) {
      GTEST_SKIP() << "a birth time was noted after all: the generation is not used";
    }
    // ext4 gives every inode a generation; the test's own file system may give none.
    if (where == Folder::Ext4WithoutBirthTimes) {
      EXPECT_NE(identity.birth[1], 0U) << "no inode generation noted";
    } else if (identity.birth[1] == 0) {
      GTEST_SKIP() << "this file system keeps no inode generation";
    }
  }

  const ino_t old_inode = inode_of(path);
  ino_t new_inode = 0;
  const Bytes new_save = demo::make_save(demo::demo_slot(3), 777);
  std::string renewal_failed;
  Grid grid;
  KeyboardWithInterlude keyboard(edit_discovery_of_slot_1, first_editor_key, [&] {
    if (where == Folder::RemountedTmpfs) {
      std::vector<Bytes> saves;
      for (int slot = 0; slot < 4; ++slot)
        saves.push_back(demo::read_file(scratch->slot_path(slot)));
      saves[1] = new_save;
      renewal_failed = scratch->remount();
      if (!renewal_failed.empty()) return;
      for (int slot = 0; slot < 4; ++slot) {
        demo::write_file(scratch->slot_path(slot), saves[static_cast<std::size_t>(slot)]);
      }
    } else {
      ok(::unlink(path.c_str()));
      demo::write_file(path, new_save);
      // ext4 gives a new file the lowest free number of its group: on a busy file system other
      // numbers below the old one were freed meanwhile. Files made until one gets it use them up.
      std::vector<std::string> fillers;
      while (inode_of(path) != old_inode && fillers.size() < 1000) {
        fillers.push_back(path + ".filler" + std::to_string(fillers.size()));
        ok(::rename(path.c_str(), fillers.back().c_str()));
        demo::write_file(path, new_save);
      }
      for (const std::string& filler : fillers) ok(::unlink(filler.c_str()));
    }
    new_inode = inode_of(path);
  });
  RunState state{folder + "/"};
  std::optional<std::string> failure;
  try {
    run_main_loop(grid, keyboard, state);
  } catch (const Failure& refused) {
    failure = refused.what();
  }
  ASSERT_EQ(renewal_failed, "");
  if (new_inode != old_inode) {
    GTEST_SKIP() << "the file system gave the new file inode " << new_inode << ", not the old "
                 << old_inode << " again: the two differ there already";
  }
  ASSERT_TRUE(failure) << "the word went into the new file";
  // Where nothing tells the files apart by number, the new file's later change time does.
  const bool told_by_number = where != Folder::Bindfs && where != Folder::Ntfs3g;
  EXPECT_EQ(*failure,
            "Path/File access error: " + path + " (" +
                reason_text(told_by_number ? Reason::ReplacedOrRemoved : Reason::ChangedMeanwhile) +
                ")");
  EXPECT_EQ(demo::read_file(path), new_save);
  EXPECT_FALSE(keyboard.all_keys_used()) << "the overview came back";
}

INSTANTIATE_TEST_SUITE_P(Folders, NewFileAtTheOldInodeNumber,
                         ::testing::Values(Folder::OwnFileSystem, Folder::OwnWithoutStatx,
                                           Folder::RemountedTmpfs, Folder::Ext4WithoutBirthTimes,
                                           Folder::Bindfs, Folder::Ntfs3g),
                         [](const ::testing::TestParamInfo<Folder>& folder) {
                           switch (folder.param) {
                             case Folder::OwnFileSystem: return "OwnFileSystem";
                             case Folder::OwnWithoutStatx: return "OwnWithoutStatx";
                             case Folder::RemountedTmpfs: return "RemountedTmpfs";
                             case Folder::Bindfs: return "Bindfs";
                             case Folder::Ntfs3g: return "Ntfs3g";
                             default: return "Ext4WithoutBirthTimes";
                           }
                         });

// On every file system the kernel here can mount, and on the FUSE ones a save folder is reached
// by: the save as the overview read it is written; the same file with another program's value in
// it, or a new file copied to the name (which FUSE may give the old inode number), is not.
using ScratchKind = testing::ScratchFileSystem::Kind;

class EveryFileSystem : public ::testing::TestWithParam<ScratchKind> {};

TEST_P(EveryFileSystem, OnlyTheFileAsTheOverviewReadItIsWritten) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> meanwhile;
    bool written;
  };
  const Case cases[] = {
      {"nothing else happens", [](const std::string&) {}, true},
      {"another program wrote the word",
       [](const std::string& path) {
         Bytes bytes = demo::read_file(path);
         bytes[14] = 7;
         demo::write_file(path, bytes);
       },
       false},
      // A clock tick later: where stamps are that coarse (ext2 here) and no generation is noted
      // beside the birth time, a copy made within the same tick cannot be told from the file.
      {"deleted and copied anew",
       [](const std::string& path) {
         const Bytes bytes = demo::read_file(path);
         ok(::unlink(path.c_str()));
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         demo::write_file(path, bytes);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchFileSystem scratch(GetParam());
    if (!scratch.mounted()) GTEST_SKIP() << scratch.refusal();
    demo::write_demo_saves(scratch.path());
    const std::string path = scratch.slot_path(1);
    Bytes expected;
    Grid grid;
    KeyboardWithInterlude keyboard(edit_discovery_of_slot_1, first_editor_key, [&] {
      c.meanwhile(path);
      expected =
          c.written ? testing::with_word(demo::read_file(path), 14, 43) : demo::read_file(path);
    });
    RunState state{scratch.save_directory()};
    std::optional<std::string> failure;
    try {
      run_main_loop(grid, keyboard, state);
    } catch (const Failure& refused) {
      failure = refused.what();
    }
    if (c.written) {
      EXPECT_FALSE(failure) << *failure;
    } else {
      ASSERT_TRUE(failure) << "the word went in";
      const std::string start = "Path/File access error: " + path + " (";
      EXPECT_TRUE(*failure == start + reason_text(Reason::ChangedMeanwhile) + ")" ||
                  *failure == start + reason_text(Reason::ReplacedOrRemoved) + ")")
          << *failure;
    }
    EXPECT_EQ(demo::read_file(path), expected);
  }
}

std::string kind_name(const ::testing::TestParamInfo<ScratchKind>& kind) {
  constexpr std::array<const char*, 9> names = {
      "Tmpfs", "Ext4WithoutBirthTimes", "Ext4", "Ext2", "Xfs", "Btrfs", "Overlay", "Bindfs",
      "Ntfs3g"};
  return names.at(static_cast<std::size_t>(kind.param));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryFileSystem,
                         ::testing::Values(ScratchKind::Ext4, ScratchKind::Ext4WithoutBirthTimes,
                                           ScratchKind::Ext2, ScratchKind::Xfs, ScratchKind::Btrfs,
                                           ScratchKind::Tmpfs, ScratchKind::Overlay,
                                           ScratchKind::Bindfs, ScratchKind::Ntfs3g),
                         kind_name);

struct SameFileCase {
  const char* what;
  // Sets the slot up before the journey; gives the file that holds slot 1's save.
  std::function<std::string(const TemporaryDirectory& saves, const TemporaryDirectory& other)>
      place;
  // What happens to that file during the edit.
  std::function<void(const std::string& file)> meanwhile;
};

// The same file under another name is still the file the user saw: the word goes in, and only the
// word.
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

// The file the user saw, changed by another program after the overview read it: the game saving
// again in place, another edit of a word, or only its attributes. Nothing is written, whatever
// changed: a word computed from what the overview showed would overwrite what is there now.
TEST(FileChangedDuringTheEdit, ChangedSinceTheOverviewIsNotWritten) {
  struct ChangedCase {
    const char* what;
    std::size_t at;  // the key before which the file changes
    std::function<void(const std::string& path)> change;
  };
  const auto rewrite = [](std::size_t offset, unsigned char byte) {
    return [offset, byte](const std::string& path) {
      Bytes bytes = demo::read_file(path);
      bytes[offset] = byte;
      demo::write_file(path, bytes);
    };
  };
  const std::size_t menu_key = 1;  // the overview has read the file, the action menu not yet
  const ChangedCase cases[] = {
      {"the game saved again, in place", first_editor_key, rewrite(300, 0x5A)},
      {"another edit wrote the word", first_editor_key, rewrite(14, 43)},
      {"another edit wrote another word", first_editor_key, rewrite(10, 1)},
      {"the game saved before the menu read it", menu_key, rewrite(300, 0x5A)},
      {"appended to", first_editor_key,
       [](const std::string& path) {
         Bytes bytes = demo::read_file(path);
         bytes.push_back(0);
         demo::write_file(path, bytes);
       }},
      {"only its mode changed", first_editor_key,
       [](const std::string& path) { ok(::chmod(path.c_str(), 0640)); }},
      {"a hard link made to it", first_editor_key,
       [](const std::string& path) { ok(::link(path.c_str(), (path + ".bak").c_str())); }},
      {"its times put back as a backup tool does", first_editor_key,
       [](const std::string& path) {
         struct stat status {};
         ok(::stat(path.c_str(), &status));
         const timespec times[2] = {status.st_atim, status.st_mtim};
         ok(::utimensat(AT_FDCWD, path.c_str(), times, 0));
       }},
  };
  for (const ChangedCase& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    demo::write_demo_saves(directory.path());
    const std::string path = directory.slot_path(1);
    Bytes changed;
    std::vector<std::string> entries;
    Grid grid;
    KeyboardWithInterlude keyboard(edit_discovery_of_slot_1, c.at, [&] {
      c.change(path);
      changed = demo::read_file(path);
      entries = testing::listing(directory.path());
    });
    RunState state{directory.save_directory()};
    std::optional<std::string> failure;
    try {
      run_main_loop(grid, keyboard, state);
    } catch (const Failure& refused) {
      failure = refused.what();
    }
    ASSERT_TRUE(failure) << "the word went in";
    EXPECT_EQ(*failure, "Path/File access error: " + path +
                            " (the file or its attributes were changed by another program since "
                            "it was read)");
    EXPECT_EQ(demo::read_file(path), changed);
    EXPECT_EQ(testing::listing(directory.path()), entries);
    EXPECT_FALSE(keyboard.all_keys_used()) << "the overview came back";
  }
}

// The name taken from the file while its word is being written: the edit is in that file, and the
// message says that no name holds it any more, rather than the edit passing for one the user sees.
TEST(FileChangedDuringTheEdit, ReplacedDuringTheWriteIsSaid) {
  const ReplacedCase cases[] = {
      {"removed", [](const std::string& path, const std::string&) { ok(::unlink(path.c_str())); }},
      {"another file renamed over it",
       [](const std::string& path, const std::string& elsewhere) {
         std::filesystem::copy_file(elsewhere, path + ".new");
         ok(::rename((path + ".new").c_str(), path.c_str()));
       }},
  };
  for (const ReplacedCase& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    TemporaryDirectory other;
    demo::write_demo_saves(directory.path());
    const std::string elsewhere = other.path() + "/CIVIL1.SVE";
    demo::write_file(elsewhere, demo::make_save(demo::demo_slot(3), 555));
    const std::string path = directory.slot_path(1);
    const std::string kept = other.path() + "/kept";  // the file the user saw, by a second name
    ok(::link(path.c_str(), kept.c_str()));
    const Bytes expected = testing::with_word(demo::read_file(path), 14, 43);

    Grid grid;
    KeyboardWithInterlude keyboard(edit_discovery_of_slot_1, first_editor_key, [] {});
    RunState state{directory.save_directory()};
    std::optional<std::string> failure;
    {
      system_calls::FaultPlan plan({{"fsync", 1, 0, [&] { c.change(path, elsewhere); }}});
      try {
        run_main_loop(grid, keyboard, state);
      } catch (const Failure& said) {
        failure = said.what();
      }
      EXPECT_TRUE(plan.all_fired());
    }
    ASSERT_TRUE(failure) << "the edit passed for made where the user sees it";
    EXPECT_EQ(*failure, "Path/File access error: " + path +
                            " (the edit went into a file that another program replaced or "
                            "removed meanwhile)");
    EXPECT_EQ(demo::read_file(kept), expected);
    EXPECT_FALSE(keyboard.all_keys_used()) << "the overview came back";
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
