// The slot file layer at the system's limits: a file-size limit that stops a word half-way, a
// full file system, a folder that can be searched but not listed, and how often a folder is
// listed at all. Every file is compared byte for byte, its length with it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "savefile/field_access.hpp"
#include "savefile/slot_file.hpp"
#include "savefile_helpers.hpp"
#include "slot_files.hpp"

namespace varnhol {
namespace {

using demo::read_file;
using demo::write_file;
using testing::Bytes;
using testing::failure_of;
using testing::TemporaryDirectory;

// Under RLIMIT_FSIZE a write may reach only up to the limit: a limit of offset + 1 lets the low
// byte in and stops the high one, a limit of offset stops both. Each file must come out exactly as
// it went in, whether the word had to grow the file, ended it, or lay wholly inside it.
TEST(WholeWord, AFileSizeLimitLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    std::size_t length;
    int offset;
    rlim_t limit;
  };
  constexpr Case cases[] = {
      {"empty file, limit after the low byte", 0, research_target_offset, 15},
      {"empty file, limit at the word", 0, research_target_offset, 14},
      {"file ending before the word, limit after the low byte", 12, research_target_offset, 15},
      {"file ending inside the word", 15, research_target_offset, 15},
      {"word straddling the limit in a long file", 4096, research_target_offset, 15},
      {"word at the limit in a long file", 4096, research_target_offset, 14},
      {"player civilization straddling the limit", 4096, player_civilization_offset, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    Bytes before = testing::filler_save(71, c.length);
    // FF FF in the word: a half-written 01 00 would show as 01 FF.
    for (int i = 0; i < 2; ++i) {
      if (static_cast<std::size_t>(c.offset + i) < before.size()) {
        before[static_cast<std::size_t>(c.offset + i)] = 0xFF;
      }
    }
    write_file(directory.slot_path(0), before);
    const SeenFile seen = testing::seen_file(directory.save_directory(), 0);

    const std::string report = testing::in_child(
        [&] {
          prepare_file_access();
          const rlimit limit{c.limit, RLIM_INFINITY};
          if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no setrlimit");
          SaveFolder folder(directory.save_directory());
          const auto failure = failure_of([&] { field_write(folder, 0, seen, c.offset, 1); });
          return failure ? std::string(failure->what()) : std::string("written");
        },
        false);
    EXPECT_EQ(report, "Disk full: " + directory.slot_path(0) + " (File too large)");
    EXPECT_EQ(read_file(directory.slot_path(0)), before);
  }
}

// An empty slot file on a full file system: its growth needs a page there is none of.
TEST(WholeWord, AFullFileSystemIsDiskFullAndTheFileStaysEmpty) {
  testing::FullFileSystem disk;
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.refusal();
  const std::string slot_file = disk.save_directory() + "CIVIL0.SVE";
  write_file(slot_file, {});
  disk.fill();

  const auto failure = failure_of(
      [&] { testing::field_write(disk.save_directory(), 0, research_target_offset, 12); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(std::string(failure->what()), "Disk full: " + slot_file + " (No space left on device)");
  EXPECT_EQ(read_file(slot_file), Bytes{});
}

// Search permission without read permission: a slot file under its exact name opens, but where
// it is missing the letter-case match cannot run, and creating CIVILn.SVE could shadow a
// civiln.sve for good. So nothing is created and the access ends.
TEST(FolderListing, AFolderThatCannotBeListedHidesNoSave) {
  TemporaryDirectory directory;
  testing::open_to_everyone(directory.path());
  const std::string folder = directory.path() + "/saves";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const Bytes exact = demo::make_save(demo::demo_slot(0), 81);
  const Bytes lower = demo::make_save(demo::demo_slot(1), 82);
  write_file(folder + "/CIVIL0.SVE", exact);
  write_file(folder + "/civil1.sve", lower);
  ASSERT_EQ(::chmod((folder + "/CIVIL0.SVE").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0311), 0);

  const std::string report = testing::in_child(
      [&] {
        std::string text;
        for (const int slot : {0, 1, 2}) {
          const auto failure = failure_of([&] { testing::summary_read(folder + "/", slot); });
          text += "slot " + std::to_string(slot) + ": " +
                  (failure ? std::string(failure->what()) : std::string("read")) + "\n";
        }
        const auto write =
            failure_of([&] { testing::field_write(folder + "/", 0, difficulty_level_offset, 4); });
        text += std::string("write: ") + (write ? write->what() : "written") + "\n";
        return text;
      },
      true);
  EXPECT_EQ(report,
            "slot 0: read\n"
            "slot 1: Path/File access error: " +
                folder + "/CIVIL1.SVE (the folder cannot be listed)\n" +
                "slot 2: Path/File access error: " + folder +
                "/CIVIL2.SVE (the folder cannot be listed)\n" + "write: written\n");
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  EXPECT_EQ(testing::listing(folder), (std::vector<std::string>{"CIVIL0.SVE", "civil1.sve"}));
  EXPECT_EQ(read_file(folder + "/civil1.sve"), lower);
  Bytes written = exact;
  written[10] = 4;
  written[11] = 0;
  EXPECT_EQ(read_file(folder + "/CIVIL0.SVE"), written);
}

// One screen lists its folder at most once, and only when a name is missing as written: once the
// folder can no longer be listed, the screen that already listed it still finds every lower-case
// slot file, while the next screen, which must look again, cannot.
TEST(FolderListing, OneLookAtTheFolderPerScreen) {
  TemporaryDirectory directory;
  testing::open_to_everyone(directory.path());
  const std::string saves = directory.path() + "/saves/";
  ASSERT_EQ(::mkdir(saves.c_str(), 0755), 0);
  for (int slot = 0; slot < 4; ++slot) {
    const std::string name = saves + "civil" + std::to_string(slot) + ".sve";
    write_file(name, demo::make_save(demo::demo_slot(slot), 90 + static_cast<std::uint32_t>(slot)));
    ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
  }

  // Root lists the folder for the screen's first access; then the folder is closed to listing,
  // and nobody goes on with the same screen.
  SaveFolder screen(saves);
  EXPECT_EQ(summary_read(screen, 0).difficulty_level, 1);
  ASSERT_EQ(::chmod(saves.c_str(), 0311), 0);
  const std::string after = testing::in_child(
      [&] {
        std::string text;
        for (int slot = 0; slot < 4; ++slot) {
          const Summary summary = summary_read(screen, slot);
          const Names names = name_read(screen, slot, summary.player_civilization);
          text += names.leader_name + " in " + summary.file.path.substr(saves.size()) + "\n";
        }
        SaveFolder next_screen(saves);
        const auto failure = failure_of([&] { summary_read(next_screen, 1); });
        text += failure ? failure->what() : "the next screen did not look again";
        return text;
      },
      true);
  ASSERT_EQ(::chmod(saves.c_str(), 0755), 0);
  EXPECT_EQ(after,
            "Babbage in civil0.sve\nRamesses in civil1.sve\nM\x82n\x82lik in civil2.sve\n"
            "Stalin in civil3.sve\nPath/File access error: " +
                saves + "CIVIL1.SVE (the folder cannot be listed)");
  EXPECT_EQ(testing::listing(saves),
            (std::vector<std::string>{"civil0.sve", "civil1.sve", "civil2.sve", "civil3.sve"}));
}

}  // namespace
}  // namespace varnhol
