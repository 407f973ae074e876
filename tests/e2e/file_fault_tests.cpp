// The real program against slot files and folders at the system's edges: a file-size limit that
// stops the word half-way, a FIFO at a slot's name, a folder that cannot be listed, a value no
// table holds. Every slot file is compared byte for byte afterwards, and the terminal must be as
// the shell had it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace varnhol::e2e {
namespace {

using Bytes = std::vector<unsigned char>;

// Messages run past 80 columns; a wide pane keeps each on one row.
SessionOptions wide_pane() {
  SessionOptions options;
  options.columns = 200;
  return options;
}

// Slot 0, "Change Discovery", Down, Enter: the research target word at offset 14 is written.
void edit_discovery_of_slot_zero(TmuxSession& session) {
  session.wait_for_text("[Enter] Selects the File");
  session.send_keys({"Enter"});
  session.wait_for_text("Change Discovery");
  session.send_keys({"Down", "Down", "Enter"});
  session.wait_for_text("Discovery Change");
  session.send_keys({"Down", "Enter"});
}

struct LimitCase {
  const char* name;
  bool empty;  // an empty slot 0, else the demo save, whose word lies across the limit
  int limit;   // bytes, the file-size limit of the program's process
};

class TmuxFileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

// Under `prlimit --fsize` the two bytes at 14 and 15 can come back short. The program must end
// with "Disk full" (not die of SIGXFSZ with the terminal raw) and leave the file as it was.
TEST_P(TmuxFileSizeLimit, EndsWithDiskFullAndTheFileAsItWas) {
  const LimitCase& c = GetParam();
  SaveDirectory saves;
  if (c.empty) demo::write_file(saves.slot_path(0), {});
  const auto before = saves.all_bytes();

  TmuxSession session(
      {"prlimit", "--fsize=" + std::to_string(c.limit), "--", varnhol_binary(), saves.path()},
      wide_pane());
  edit_discovery_of_slot_zero(session);

  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: Disk full");
  EXPECT_EQ(screen.text(), "varnhol: Disk full: " + saves.slot_path(0) + " (File too large)");
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
}

INSTANTIATE_TEST_SUITE_P(OnTheResearchTarget, TmuxFileSizeLimit,
                         ::testing::Values(LimitCase{"EmptyFileLimitAfterTheLowByte", true, 15},
                                           LimitCase{"EmptyFileLimitAtTheWord", true, 14},
                                           LimitCase{"WordAcrossTheLimit", false, 15}),
                         CaseName());

// A FIFO can never hold the program up, nor a device take a byte: the overview ends at once.
TEST(TmuxSpecialSlotFile, AFifoEndsWithNotARegularFile) {
  SaveDirectory saves;
  std::filesystem::remove(saves.slot_path(1));
  ASSERT_EQ(::mkfifo(saves.slot_path(1).c_str(), 0666), 0);
  const auto before = saves.all_bytes();

  TmuxSession session({varnhol_binary(), saves.path()}, wide_pane());
  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: Path/File access error");
  EXPECT_EQ(screen.text(),
            "varnhol: Path/File access error: " + saves.slot_path(1) + " (not a regular file)");
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
}

// Search permission without read permission, and the saves in lower case: no CIVIL0.SVE may be
// created to shadow civil0.sve. Root reads any folder, so the program runs as nobody.
TEST(TmuxUnlistableFolder, CreatesNothingAndSaysWhy) {
  testing::TemporaryDirectory directory;
  ::chmod(directory.path().c_str(), 0755);
  const std::string saves = directory.path() + "/saves/";
  ASSERT_EQ(::mkdir(saves.c_str(), 0755), 0);
  const Bytes save = demo::make_save(demo::demo_slot(0), 7);
  demo::write_file(saves + "civil0.sve", save);
  ASSERT_EQ(::chmod(saves.c_str(), 0311), 0);
  testing::TemporaryDirectory program;
  ::chmod(program.path().c_str(), 0755);
  const std::string binary = program.path() + "/varnhol";
  std::filesystem::copy_file(varnhol_binary(), binary);
  ::chmod(binary.c_str(), 0755);

  SessionOptions options = wide_pane();
  options.working_directory = program.path();
  TmuxSession session(as_unprivileged_user({binary, saves}), options);
  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: Path/File access error");
  EXPECT_EQ(screen.text(), "varnhol: Path/File access error: " + saves +
                               "CIVIL0.SVE (the folder cannot be listed)");
  ASSERT_EQ(::chmod(saves.c_str(), 0755), 0);
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(saves)) {
    entries.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"civil0.sve"});
  EXPECT_EQ(demo::read_file(saves + "civil0.sve"), save);
  expect_terminal_restored(session);
}

// The message names the file and the value that no table holds.
TEST(TmuxOutOfRange, NamesTheSlotFileAndTheValue) {
  std::vector<demo::SaveFields> slots;
  for (int slot = 0; slot < 4; ++slot) slots.push_back(demo::demo_slot(slot));
  slots[2].difficulty_level = 7;
  SaveDirectory saves(slots);
  const auto before = saves.all_bytes();

  TmuxSession session({varnhol_binary(), saves.path()}, wide_pane());
  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: Subscript out of range");
  EXPECT_EQ(screen.text(),
            "varnhol: Subscript out of range: " + saves.slot_path(2) + " (difficulty level 7)");
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
}

}  // namespace
}  // namespace varnhol::e2e
