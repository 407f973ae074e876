#include "e2e_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace varnhol::e2e {

SaveDirectory::SaveDirectory() {
  const CommandResult made = run_command({make_demo_saves_binary(), directory_.path()});
  if (made.status != 0) throw std::runtime_error("make-demo-saves failed");
}

SaveDirectory::SaveDirectory(const std::vector<demo::SaveFields>& slots) {
  testing::write_slots(directory_, slots, 77);
}

std::vector<std::vector<unsigned char>> SaveDirectory::all_bytes() const {
  std::vector<std::vector<unsigned char>> files;
  for (int slot = 0; slot < 4; ++slot) {
    // A device (a link to /dev/full, say) may never end: only regular files are read.
    files.push_back(std::filesystem::is_regular_file(slot_path(slot))
                        ? bytes(slot)
                        : std::vector<unsigned char>{});
  }
  return files;
}

void SaveDirectory::open_to_everyone() const {
  ::chmod(directory_.path().c_str(), 0755);
  for (int slot = 0; slot < 4; ++slot) ::chmod(slot_path(slot).c_str(), 0644);
}

bool pointer_on(const PaneCapture& screen, int slot) {
  for (int row = 1; row <= 4; ++row) {
    if ((screen.at(row, 1).glyph == "►") != (row == slot + 1)) return false;
  }
  return true;
}

PaneCapture wait_for_overview(TmuxSession& session, int pointer_slot) {
  return session.wait_for(
      [pointer_slot](const PaneCapture& screen) {
        return screen.contains(overview_hint) && pointer_on(screen, pointer_slot);
      },
      "the overview with the pointer on slot " + std::to_string(pointer_slot));
}

SessionOptions wide_pane() {
  SessionOptions options;
  options.columns = 200;
  return options;
}

std::string program_for_everyone(const testing::TemporaryDirectory& directory) {
  ::chmod(directory.path().c_str(), 0755);
  const std::string binary = directory.path() + "/varnhol";
  std::filesystem::copy_file(varnhol_binary(), binary);
  ::chmod(binary.c_str(), 0755);
  return binary;
}

bool mode_on(const std::string& stty_report, const std::string& name) {
  std::istringstream words(stty_report);
  for (std::string word; words >> word;) {
    if (!word.empty() && word.back() == ';') word.pop_back();
    if (word == name) return true;
  }
  return false;
}

void expect_terminal_restored(TmuxSession& session) {
  const std::string before = session.modes_before();
  const std::string after = session.modes_after();
  EXPECT_EQ(after, before) << "the terminal's modes differ from those before the program";
  for (const char* mode : {"echo", "icanon", "ixon", "isig", "icrnl", "opost", "onlcr"}) {
    EXPECT_TRUE(mode_on(after, mode)) << mode << " is off after the program:\n" << after;
  }
  EXPECT_FALSE(session.alternate_screen_on()) << "the alternate screen is still on";
  EXPECT_TRUE(session.cursor_visible()) << "the cursor is still hidden";
  EXPECT_EQ(session.display("#{keypad_flag}"), "0") << "the keypad still transmits";
  EXPECT_EQ(session.display("#{keypad_cursor_flag}"), "0")
      << "the cursor keys are still in their application mode";
}

}  // namespace varnhol::e2e
