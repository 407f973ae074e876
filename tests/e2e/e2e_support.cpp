/*
 * Prepares save folders for the end-to-end tests and supplies the expected screens and checks they
 * share. A test can keep the result of all_bytes from before a run and compare it afterwards, so
 * that a stray write to a slot shows.
 */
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

// Writes one file for each entry and no more, so two entries leave slots 2 and 3 without a file.
SaveDirectory::SaveDirectory(const std::vector<demo::SaveFields>& slots) {
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    demo::write_file(slot_path(static_cast<int>(slot)),
                     demo::make_save(slots[slot], 77 + static_cast<std::uint32_t>(slot)));
  }
}

// The result has four entries whatever exists, so the index is the slot number. A missing slot
// gives an empty vector, the same as a file of no bytes.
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

std::vector<std::string> demo_overview_rows(int pointer_slot) {
  std::vector<std::string> rows{
      "  Lord Caesar of the Romans, has $ 120 , discovering Monarchy",
      "  King Ramesses of the Egyptians, has $ 4660 , discovering Pottery",
      "  Chief Ménélik of the Zulus, has $ 500 , discovering NOT DISCOVERING ANYTHING",
      "  Emporer Stalin of the Russians, has $ 65535 , discovering Future Technology",
  };
  if (pointer_slot >= 0) {
    // Replaces the one leading blank, so the text keeps its columns; a negative slot leaves the
    // rows without a pointer.
    rows[static_cast<std::size_t>(pointer_slot)].replace(0, 1, "►");
  }
  // Empty rows fill up to row 24, so that the key hint lands on row 25.
  rows.resize(24);
  rows.push_back("[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits");
  return rows;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (k > 0) out += '\n';
    out += rows[k];
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Screen rows count from 1, so slot 0 is row 1. A second pointer on another slot's row fails too,
// not just a missing one.
bool pointer_on(const PaneCapture& screen, int slot) {
  for (int row = 1; row <= 4; ++row) {
    if ((screen.at(row, 1).glyph == "►") != (row == slot + 1)) return false;
  }
  return true;
}

std::vector<std::size_t> differing_offsets(const std::vector<unsigned char>& a,
                                           const std::vector<unsigned char>& b) {
  std::vector<std::size_t> offsets;
  for (std::size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
    // The length tests come first to keep the index in range; sizes 3 and 5 report offsets 3 and
    // 4.
    if (k >= a.size() || k >= b.size() || a[k] != b[k]) offsets.push_back(k);
  }
  return offsets;
}

bool mode_on(const std::string& stty_report, const std::string& name) {
  std::istringstream words(stty_report);
  for (std::string word; words >> word;) {
    if (!word.empty() && word.back() == ';') word.pop_back();
    // Whole words are compared, so -echo does not count as echo.
    if (word == name) return true;
  }
  return false;
}

void expect_terminal_restored(TmuxSession& session) {
  const std::string before = session.modes_before();
  const std::string after = session.modes_after();
  EXPECT_EQ(after, before) << "the terminal's modes differ from those before the program";
  // Equal reports alone would also pass if a mode had been off before the program, so these are
  // checked by name.
  for (const char* mode : {"echo", "icanon", "ixon", "isig", "icrnl", "opost", "onlcr"}) {
    EXPECT_TRUE(mode_on(after, mode)) << mode << " is off after the program:\n" << after;
  }
  EXPECT_FALSE(session.alternate_screen_on()) << "the alternate screen is still on";
  EXPECT_TRUE(session.cursor_visible()) << "the cursor is still hidden";
}

}  // namespace varnhol::e2e
