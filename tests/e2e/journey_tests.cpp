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

class TmuxEditJourney : public ::testing::TestWithParam<EditJourney> {};

TEST_P(TmuxEditJourney, ChangesExactlyTheFieldsWordAndShowsIt) {
  const EditJourney& journey = GetParam();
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
  const std::string expected = overview_after(journey);
  screen =
      session.wait_for([&expected](const PaneCapture& pane) { return pane.text() == expected; },
                       "the overview showing the new value");
  EXPECT_EQ(screen.text(), expected);
  EXPECT_EQ(screen.style_mismatches(highlighted_only({{1, 1, 1}})), "");

  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  expect_only_the_word_changed(before, saves.all_bytes(), journey);
  expect_terminal_restored(session);
}

INSTANTIATE_TEST_SUITE_P(Editors, TmuxEditJourney, ::testing::ValuesIn(edit_journeys()),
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
