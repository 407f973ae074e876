// The edits written back into real slot files: only the chosen slot's field changes, and a value
// confirmed unchanged writes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "editors/edits.hpp"
#include "savefile/field_access.hpp"
#include "savefile_helpers.hpp"
#include "slot_files.hpp"

namespace varnhol {
namespace {

using demo::read_file;
using demo::write_file;
using testing::Bytes;
using testing::TemporaryDirectory;

// Two bytes in file order, low byte first, so that a mismatch reads like a dump: 0x0C and 0x00
// give "0C 00".
std::string hex(unsigned char low, unsigned char high) {
  constexpr char digits[] = "0123456789ABCDEF";
  return {digits[low >> 4], digits[low & 15], ' ', digits[high >> 4], digits[high & 15]};
}

constexpr std::size_t difficulty_edit = 0;
constexpr std::size_t race_edit = 1;
constexpr std::size_t discovery_edit = 2;
constexpr std::size_t treasury_edit = 3;

// The edit as the action menu starts it for `edit`, when the edited word holds `stored_word`.
StartedEdit edit_started(const std::string& save_directory, int slot, std::size_t edit,
                         std::int16_t stored_word) {
  // All three fields get the same word, so whichever one the edit picks, it finds `stored_word`.
  // The slot file has to be in place before this call, since seen_file() is asked about it here.
  Summary summary;
  summary.difficulty_level = summary.player_civilization = summary.research_target = stored_word;
  summary.file = testing::seen_file(save_directory, slot);
  return start_edit(save_directory, slot, MenuChoice{static_cast<int>(edit), summary});
}

// The write-back of every editor, on slot 2 among four slot files: only slot 2's field changes.
TEST(WriteBack, WritesTheMenuRowsFieldOfTheChosenSlot) {
  struct Case {
    const char* what;
    std::size_t edit;
    std::int16_t stored_word;
    std::int16_t edit_value;
    unsigned char low, high;  // what the field holds afterwards
  };
  constexpr Case cases[] = {
      {"difficulty 3", difficulty_edit, 1, 3, 0x03, 0x00},
      {"race 5", race_edit, 0, 5, 0x05, 0x00},
      {"discovery 12", discovery_edit, 42, 12, 0x0C, 0x00},
      {"discovery moved away from a negative target", discovery_edit, -1, 67, 0x43, 0x00},
      {"discovery 66 from a large target", discovery_edit, 0x7FFF, 66, 0x42, 0x00},
      {"discovery 68 from a target in the list", discovery_edit, 5, 68, 0x44, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    demo::write_demo_saves(directory.path());
    const auto offset = static_cast<std::size_t>(edits[c.edit].word_offset(Summary{}));
    Bytes before = read_file(directory.slot_path(2));
    const auto stored = static_cast<std::uint16_t>(c.stored_word);
    before[offset] = static_cast<unsigned char>(stored & 0xFF);
    before[offset + 1] = static_cast<unsigned char>(stored >> 8);
    write_file(directory.slot_path(2), before);
    const Bytes others[] = {read_file(directory.slot_path(0)), read_file(directory.slot_path(1)),
                            read_file(directory.slot_path(3))};

    const StartedEdit state = edit_started(directory.save_directory(), 2, c.edit, c.stored_word);
    end_edit(state, c.edit_value);

    const Bytes after = read_file(directory.slot_path(2));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(hex(after[offset], after[offset + 1]), hex(c.low, c.high));
    Bytes expected = before;
    expected[offset] = c.low;
    expected[offset + 1] = c.high;
    EXPECT_EQ(after, expected) << "a byte outside the field changed";
    EXPECT_EQ(read_file(directory.slot_path(0)), others[0]);
    EXPECT_EQ(read_file(directory.slot_path(1)), others[1]);
    EXPECT_EQ(read_file(directory.slot_path(3)), others[2]);
    EXPECT_EQ(testing::listing(directory.path()),
              (std::vector<std::string>{"CIVIL0.SVE", "CIVIL1.SVE", "CIVIL2.SVE", "CIVIL3.SVE"}));
  }
}

timespec modification_time(const std::string& path) {
  // The `struct` keyword is needed because the function stat() hides the type of the same name.
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mtim;
}

// Enter on the start value opens nothing for writing: whatever became of the slot file since the
// action menu read it (another program's edit, nothing at all, a mode that forbids writing, its
// removal), it keeps its bytes, its length and its modification time, and nothing is created.
TEST(WriteBack, AValueConfirmedUnchangedWritesNothing) {
  // `edit_value` is what start_edit() makes of `stored_word`: -1 and -32768 give 68, 300 gives 67,
  // the rest stay as they are. The word reaches the edit through the summary alone and is not
  // placed in the file.
  struct Case {
    const char* what;
    std::size_t edit;
    std::int16_t stored_word, edit_value;
    std::size_t length;
    enum { nothing, another_program_writes, read_only, removed } meanwhile;
  };
  constexpr Case cases[] = {
      {"negative target shown as 68", discovery_edit, -1, 68, 4096, Case::nothing},
      {"-32768 shown as 68", discovery_edit, -32768, 68, 4096, Case::nothing},
      {"300 shown as 67", discovery_edit, 300, 67, 4096, Case::nothing},
      {"target 0", discovery_edit, 0, 0, 4096, Case::nothing},
      {"difficulty 0x0103", difficulty_edit, 0x0103, 0x0103, 4096, Case::nothing},
      {"race 3", race_edit, 3, 3, 4096, Case::nothing},
      {"an empty slot file stays empty", discovery_edit, 0, 0, 0, Case::nothing},
      {"a file ending before the word", difficulty_edit, 0, 0, 5, Case::nothing},
      {"another program's edit stays", discovery_edit, 42, 42, 4096, Case::another_program_writes},
      {"a read-only save", difficulty_edit, 2, 2, 4096, Case::read_only},
      {"a removed file is not created", race_edit, 3, 3, 4096, Case::removed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    // end_edit() runs below as nobody, not as the directory's owner. A closed directory would stop
    // a mistaken write by itself and hide it from the checks.
    testing::open_to_everyone(directory.path());
    const std::string path = directory.slot_path(1);
    Bytes bytes = testing::filler_save(61, c.length);
    write_file(path, bytes);
    const StartedEdit state = edit_started(directory.save_directory(), 1, c.edit, c.stored_word);
    if (c.meanwhile == Case::another_program_writes) {
      // Changed in `bytes` too, so the comparison at the end expects the other program's 07 00.
      // Writing back the confirmed 42 would put 2A 00 over it.
      bytes[14] = 7;  // the game saved with another research target
      bytes[15] = 0;
      write_file(path, bytes);
    }
    if (c.meanwhile == Case::read_only) {
      ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    }
    if (c.meanwhile == Case::removed) {
      ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    // A time far in the past, so any write would move it visibly. It is set after the steps above
    // because they touch the file themselves; the read-only file accepts it too, as setting
    // explicit times takes ownership, not write permission.
    const timespec old_time{1000000000, 0};
    const timespec times[2] = {old_time, old_time};
    if (c.meanwhile != Case::removed) {
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // As nobody, for whom the file's mode counts.
    const std::string report = testing::in_child(
        [&] {
          // The report reads "returned" only if end_edit() comes back normally.
          end_edit(state, c.edit_value);
          return std::string("returned");
        },
        true);
    EXPECT_EQ(report, "returned");
    // With the file gone there are no bytes or times to compare; the empty listing is the whole
    // check.
    if (c.meanwhile == Case::removed) {
      EXPECT_EQ(testing::listing(directory.path()), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(read_file(path), bytes);
    const timespec after = modification_time(path);
    EXPECT_EQ(after.tv_sec, old_time.tv_sec);
    EXPECT_EQ(after.tv_nsec, old_time.tv_nsec);
    EXPECT_EQ(testing::listing(directory.path()), std::vector<std::string>{"CIVIL1.SVE"});
  }
}

// Every word an edit changes is noted by the read and compared before any edit's write: another
// program's value in any of them, even where no time of the file tells (a clock too coarse), keeps
// the word out. Walks the table of edits, so an edit added there is compared too.
TEST(WriteBack, EveryEditsWordIsComparedBeforeAnyWrite) {
  for (std::size_t written = 0; written < edits.size(); ++written) {
    for (std::size_t changed = 0; changed < edits.size(); ++changed) {
      SCOPED_TRACE("writing edit " + std::to_string(written) + ", edit " + std::to_string(changed) +
                   "'s word changed");
      TemporaryDirectory directory;
      const Bytes before = testing::filler_save(11);
      write_file(directory.slot_path(0), before);
      const Summary summary = testing::summary_read(directory.save_directory(), 0);
      SeenFile seen = summary.file;
      const int offset = edits[changed].word_offset(summary);
      ASSERT_TRUE(stored_word(seen, offset).has_value()) << "the read did not note the word";
      // As if the file had held another value there when it was read.
      for (StoredWord& word : seen.words) {
        if (word.offset == offset) ++word.value;
      }
      SaveFolder folder(directory.save_directory());
      const auto failure = testing::failure_of(
          [&] { field_write(folder, 0, seen, edits[written].word_offset(summary), 1); });
      ASSERT_TRUE(failure.has_value()) << "the word went in";
      EXPECT_EQ(std::string(failure->what()), "Path/File access error: " + directory.slot_path(0) +
                                                  " (" + reason_text(Reason::ChangedMeanwhile) +
                                                  ")");
      EXPECT_EQ(read_file(directory.slot_path(0)), before);
    }
  }
}

TEST(WriteBack, EditsSelectOffsetsAndStartValues) {
  EXPECT_EQ(edits[difficulty_edit].word_offset(Summary{}), 10);
  EXPECT_EQ(edits[race_edit].word_offset(Summary{}), 2);
  EXPECT_EQ(edits[discovery_edit].word_offset(Summary{}), 14);
  // The treasury's word is the player civilization's.
  for (const std::int16_t player : {0, 3, 7}) {
    Summary summary;
    summary.player_civilization = player;
    EXPECT_EQ(edits[treasury_edit].word_offset(summary), 312 + 2 * player);
  }
  struct Case {
    std::size_t edit;
    std::int16_t stored_word, start;
  };
  constexpr Case cases[] = {
      {discovery_edit, -1, 68}, {discovery_edit, 300, 67}, {discovery_edit, 66, 66},
      {discovery_edit, 0, 0},   {difficulty_edit, 7, 7},   {difficulty_edit, -1, -1},
      {race_edit, 300, 300},    {race_edit, -1, -1},
  };
  for (const Case& c : cases) {
    Summary summary;
    summary.difficulty_level = summary.player_civilization = summary.research_target =
        c.stored_word;
    const StartedEdit state = start_edit({}, 0, MenuChoice{static_cast<int>(c.edit), summary});
    EXPECT_EQ(state.edit_value, c.start) << "edit " << c.edit << ", stored word " << c.stored_word;
    EXPECT_EQ(state.edit, static_cast<int>(c.edit));
  }
}

}  // namespace
}  // namespace varnhol
