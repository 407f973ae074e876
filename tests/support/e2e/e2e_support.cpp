/*
 * Gives the terminal tests their save files, their waits and their checks. A SaveDirectory fills
 * its own temporary directory, either by running the demo generator or from given fields, and its
 * bytes can be read before and after a run. In between, a TmuxSession shows the program's screen,
 * which is polled until the overview is complete. The EditJourney table ties the two sides
 * together: one entry holds the keys to send, the highlights to expect, the resulting overview
 * line and the two bytes that end up in the file.
 */
#include "e2e_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace varnhol::e2e {

// Throws because a constructor cannot use GoogleTest's ASSERT macros, which return from the
// function. The directory member is already built by then, so its own destructor still runs.
SaveDirectory::SaveDirectory() {
  const CommandResult made = run_command({make_demo_saves_binary(), directory_.path()});
  if (made.status != 0) throw std::runtime_error("make-demo-saves failed");
}

SaveDirectory::SaveDirectory(const std::vector<demo::SaveFields>& slots) {
  testing::write_slots(directory_, slots, 77);
}

// A slot that is missing or no regular file gives an empty entry instead of being left out, so the
// index is always the slot number.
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

// Other users can then enter the directory and read the slots, but only the owner can write them.
void SaveDirectory::open_to_everyone() const {
  ::chmod(directory_.path().c_str(), 0755);
  for (int slot = 0; slot < 4; ++slot) ::chmod(slot_path(slot).c_str(), 0644);
}

// All four rows are checked, not just the wanted one: for slot 2 the arrow must stand in row 3 and
// be absent from rows 1, 2 and 4, so a leftover arrow fails.
bool pointer_on(const PaneCapture& screen, int slot) {
  for (int row = 1; row <= 4; ++row) {
    if ((screen.at(row, 1).glyph == "►") != (row == slot + 1)) return false;
  }
  return true;
}

// Hint and arrow must appear in the same capture, so a half-drawn screen does not end the wait.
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

// Call it once per directory: copy_file throws when the target already exists.
std::string program_for_everyone(const testing::TemporaryDirectory& directory) {
  ::chmod(directory.path().c_str(), 0755);
  const std::string binary = directory.path() + "/varnhol";
  std::filesystem::copy_file(varnhol_binary(), binary);
  ::chmod(binary.c_str(), 0755);
  return binary;
}

// Looks before it checks the deadline, so even a zero deadline gets one look. Check the result for
// -1 before signalling it, since kill takes -1 as every process it may reach.
pid_t wait_for_child(pid_t parent, const std::string& name, std::chrono::milliseconds deadline) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (const auto pid = testing::child_named(parent, name)) return *pid;
    if (std::chrono::steady_clock::now() - start >= deadline) {
      ADD_FAILURE() << "process " << parent << " started no " << name;
      return -1;
    }
    std::this_thread::sleep_for(15ms);
  }
}

// Compares whole words, because stty writes a mode that is off with a leading minus: "-echo" does
// not count as "echo".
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
  // Equal reports alone would also pass if both were empty or the terminal had been raw from the
  // start.
  for (const char* mode : {"echo", "icanon", "ixon", "isig", "icrnl", "opost", "onlcr"}) {
    EXPECT_TRUE(mode_on(after, mode)) << mode << " is off after the program:\n" << after;
  }
  EXPECT_FALSE(session.alternate_screen_on()) << "the alternate screen is still on";
  EXPECT_TRUE(session.cursor_visible()) << "the cursor is still hidden";
  EXPECT_EQ(session.display("#{keypad_flag}"), "0") << "the keypad still transmits";
  EXPECT_EQ(session.display("#{keypad_cursor_flag}"), "0")
      << "the cursor keys are still in their application mode";
}

// The closing Enter is kept out of in_editor. Race gives Enter, Down, Enter, Down, Enter.
std::vector<std::string> EditJourney::all_keys() const {
  std::vector<std::string> keys = to_menu;
  keys.insert(keys.end(), to_editor.begin(), to_editor.end());
  keys.insert(keys.end(), in_editor.begin(), in_editor.end());
  keys.emplace_back("Enter");
  return keys;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in EditJourney's namespace.
void PrintTo(const EditJourney& journey, std::ostream* out) { *out << journey.name; }

// Highlights are row, column and width: {10, 20, 6} covers the six letters of Prince.
const std::vector<EditJourney>& edit_journeys() {
  static const std::vector<EditJourney> journeys{
      // Slot 1 is at King (3); one Up highlights Prince at row 10, column 20.
      EditJourney{"DifficultyLevel",
                  1,
                  {"Down", "Enter"},
                  {"Enter"},
                  "Difficulty Level Change",
                  {"Up"},
                  {{10, 20, 6}},
                  "Prince",
                  10,
                  2,
                  0,
                  "  Prince Ramesses of the Egyptians, has $ 4660 , discovering Pottery"},
      // Slot 0 runs civilization 1, the Babylonians at row 9; one Down reaches the Germans,
      // civilization 2.
      EditJourney{"Race",
                  0,
                  {"Enter"},
                  {"Down", "Enter"},
                  "Race Change",
                  {"Down"},
                  {{10, 10, 7}},
                  "Germans",
                  2,
                  2,
                  0,
                  "  Lord Frederick of the Germans, has $ 75 , discovering Monarchy"},
      // Slot 3 researches 67 and above: Future Technology, shown in the highlight behind the
      // label; Down wraps to 1, Code of Laws at row 3, column 1.
      EditJourney{"Discovery",
                  3,
                  {"Down", "Down", "Down", "Enter"},
                  {"Down", "Down", "Enter"},
                  "Discovery Change",
                  {"Down"},
                  {{1, 60, 17}, {3, 1, 12}},
                  "Code of Laws",
                  14,
                  1,
                  0,
                  "  Emporer Stalin of the Russians, has $ 65535 , discovering Code of Laws"},
  };
  return journeys;
}

std::string overview_after(const EditJourney& journey) {
  std::vector<std::string> rows = demo_overview_rows(0);
  rows[static_cast<std::size_t>(journey.slot)] = journey.new_line;
  // The new line starts with blanks, so the arrow has to be put back when slot 0 itself was
  // edited.
  if (journey.slot == 0) rows[0].replace(0, 1, "►");
  return joined(rows);
}

// The edited slot's file must reach past offset + 1. A failed ASSERT leaves only this helper, and
// the calling test goes on.
void expect_only_the_word_changed(const std::vector<std::vector<unsigned char>>& before,
                                  const std::vector<std::vector<unsigned char>>& after,
                                  const EditJourney& journey) {
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t slot = 0; slot < before.size(); ++slot) {
    const auto& old_bytes = before[slot];
    const auto& new_bytes = after[slot];
    ASSERT_EQ(new_bytes.size(), old_bytes.size()) << "slot " << slot;
    if (static_cast<int>(slot) != journey.slot) {
      EXPECT_EQ(new_bytes, old_bytes) << "slot " << slot << " changed";
      continue;
    }
    // Either byte may stay the same: King (3) to Prince (2) changes byte 10 and leaves byte 11 at
    // 0. The final values are therefore checked separately.
    for (const std::size_t offset : differing_offsets(old_bytes, new_bytes)) {
      EXPECT_TRUE(offset == journey.offset || offset == journey.offset + 1)
          << "slot " << slot << " byte " << offset << " changed";
    }
    EXPECT_EQ(new_bytes[journey.offset], journey.low);
    EXPECT_EQ(new_bytes[journey.offset + 1], journey.high);
  }
}

}  // namespace varnhol::e2e
