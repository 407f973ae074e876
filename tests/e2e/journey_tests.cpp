// Whole edits through the real program on a real terminal: each editor changes exactly its word
// of the slot file, and a write the system refuses ends the program with its message and the
// terminal usable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace varnhol::e2e {
namespace {

struct Span {
  int row;
  int column;
  int length;
};

bool inside(const std::vector<Span>& spans, int row, int column) {
  for (const Span& span : spans) {
    if (row == span.row && column >= span.column && column < span.column + span.length) {
      return true;
    }
  }
  return false;
}

auto highlighted_only(std::vector<Span> spans) {
  return [spans = std::move(spans)](int row, int column) {
    return inside(spans, row, column) ? highlight_style : normal_style;
  };
}

struct Journey {
  const char* name;
  int slot;
  std::vector<std::string> to_menu;    // keys on the overview, ending with Enter
  std::vector<std::string> to_editor;  // keys in the action menu, ending with Enter
  std::string editor_title;
  std::vector<std::string> in_editor;  // keys that move the highlight
  std::vector<Span> highlighted;       // where the highlight colours stand afterwards
  std::string highlighted_text;        // the text under the moving highlight
  std::size_t offset;                  // of the field's word
  unsigned char low;                   // its new bytes
  unsigned char high;
  std::string new_line;  // the slot's overview line afterwards, without the pointer
};
void PrintTo(const Journey& test_case, std::ostream* out) { *out << test_case.name; }

class TmuxEditJourney : public ::testing::TestWithParam<Journey> {};

TEST_P(TmuxEditJourney, ChangesExactlyTheFieldsWordAndShowsIt) {
  const Journey& journey = GetParam();
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  TmuxSession session({varnhol_binary(), saves.path()});
  session.wait_for_text(overview_hint);

  session.send_keys(journey.to_menu);
  PaneCapture screen = session.wait_for_text("Change Difficulty Level");
  // The menu over the overview, its pointer the only highlight.
  EXPECT_EQ(screen.row_text(10), "         ► Change Difficulty Level");
  EXPECT_EQ(screen.row_text(11), "           Change Race");
  EXPECT_EQ(screen.row_text(12), "           Change Discovery");
  EXPECT_EQ(screen.style_mismatches(highlighted_only({{10, 10, 1}})), "");

  session.send_keys(journey.to_editor);
  session.wait_for_text(journey.editor_title);
  session.send_keys(journey.in_editor);
  const Span moved = journey.highlighted.back();
  screen = session.wait_for(
      [&moved](const PaneCapture& pane) {
        return pane.at(moved.row, moved.column).style == highlight_style;
      },
      "the highlight on " + journey.highlighted_text);
  std::string under_highlight;
  for (int column = moved.column; column < moved.column + moved.length; ++column) {
    under_highlight += screen.at(moved.row, column).glyph;
  }
  EXPECT_EQ(under_highlight, journey.highlighted_text);
  EXPECT_EQ(screen.style_mismatches(highlighted_only(journey.highlighted)), "");

  session.send_keys({"Enter"});
  std::vector<std::string> rows = demo_overview_rows(0);
  rows[static_cast<std::size_t>(journey.slot)] = journey.new_line;
  if (journey.slot == 0) rows[0].replace(0, 1, "►");
  const std::string expected = joined(rows);
  screen =
      session.wait_for([&expected](const PaneCapture& pane) { return pane.text() == expected; },
                       "the overview showing the new value");
  EXPECT_EQ(screen.text(), expected);
  EXPECT_EQ(screen.style_mismatches(highlighted_only({{1, 1, 1}})), "");

  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  const auto after = saves.all_bytes();
  for (int slot = 0; slot < 4; ++slot) {
    const auto& old_bytes = before[static_cast<std::size_t>(slot)];
    const auto& new_bytes = after[static_cast<std::size_t>(slot)];
    ASSERT_EQ(new_bytes.size(), old_bytes.size()) << "slot " << slot;
    if (slot != journey.slot) {
      EXPECT_EQ(new_bytes, old_bytes) << "slot " << slot << " changed";
      continue;
    }
    for (const std::size_t offset : differing_offsets(old_bytes, new_bytes)) {
      EXPECT_TRUE(offset == journey.offset || offset == journey.offset + 1)
          << "byte " << offset << " changed";
    }
    EXPECT_EQ(new_bytes[journey.offset], journey.low);
    EXPECT_EQ(new_bytes[journey.offset + 1], journey.high);
  }
  expect_terminal_restored(session);
}

INSTANTIATE_TEST_SUITE_P(
    Editors, TmuxEditJourney,
    ::testing::Values(
        // Slot 1 is at King (3); one Up highlights Prince at row 10, column 20.
        Journey{"DifficultyLevel",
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
        // Slot 0 runs civilization 1, the Babylonians at row 9; one Down reaches the Germans.
        Journey{"Race",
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
        Journey{"Discovery",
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
                "  Emporer Stalin of the Russians, has $ 65535 , discovering Code of Laws"}),
    CaseName());

// Enter on slot 0, Enter on the difficulty level, Down to Prince, Enter: a write to slot 0.
void write_slot_zero(TmuxSession& session) {
  session.wait_for_text(overview_hint);
  session.send_keys({"Enter"});
  session.wait_for_text("Change Difficulty Level");
  session.send_keys({"Enter"});
  session.wait_for_text("Difficulty Level Change");
  session.send_keys({"Down", "Enter"});
}

TEST(TmuxRefusedWrite, OnAReadOnlySlotFileEndsWithPathFileAccessError) {
  SaveDirectory saves;
  saves.open_to_everyone();
  // Root may write any file, so the program runs as nobody, from a copy that user can reach.
  testing::TemporaryDirectory program;
  ::chmod(program.path().c_str(), 0755);
  const std::string binary = program.path() + "/varnhol";
  std::filesystem::copy_file(varnhol_binary(), binary);
  ::chmod(binary.c_str(), 0755);
  ::chmod(saves.slot_path(0).c_str(), 0444);
  const auto before = saves.all_bytes();

  SessionOptions options;
  options.working_directory = program.path();
  TmuxSession session(as_unprivileged_user({binary, saves.path()}), options);
  write_slot_zero(session);

  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: Path/File access error");
  EXPECT_TRUE(screen.contains(saves.slot_path(0))) << screen.text();
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
}

// A real full file system (a small tmpfs, filled up), with four empty slot files: slot 0's
// growth needs a page that is not there.
TEST(TmuxRefusedWrite, ToASlotFileOnAFullDiskEndsWithDiskFull) {
  testing::FullFileSystem disk;
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.refusal();
  for (int slot = 0; slot < 4; ++slot) demo::write_file(disk.slot_path(slot), {});
  disk.fill();

  SessionOptions options;
  options.columns = 200;  // the message stays on one row
  TmuxSession session({varnhol_binary(), disk.save_directory()}, options);
  const PaneCapture overview = session.wait_for_text(overview_hint);
  EXPECT_EQ(overview.row_text(1), "► Chief  of the , has $ 0 , discovering");
  write_slot_zero(session);

  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: Disk full");
  EXPECT_EQ(screen.text(),
            "varnhol: Disk full: " + disk.slot_path(0) + " (No space left on device)");
  for (int slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(demo::read_file(disk.slot_path(slot)), std::vector<unsigned char>{})
        << "slot " << slot;
  }
  expect_terminal_restored(session);
}

}  // namespace
}  // namespace varnhol::e2e
