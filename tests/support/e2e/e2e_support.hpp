// What the end-to-end tests share: save directories with real slot files, the demo saves'
// overview as the terminal shows it, the styles the program draws in, and the check that the
// terminal was left usable.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "overview_pictures.hpp"
#include "pane_capture.hpp"
#include "slot_files.hpp"
#include "tmux_session.hpp"

namespace varnhol::e2e {

// Light grey on black, given explicitly, and bright yellow on blue (curses colours 11 on 4).
inline const Style normal_style{7, 0, false, false};
inline const Style highlight_style{11, 4, false, false};
// The same on a terminal of eight colours: the bright half is bold.
inline const Style highlight_style_8{3, 4, true, false};
// Without colours: the terminal's plain text, and reverse video.
inline const Style plain_style{};
inline const Style reverse_style{default_colour, default_colour, false, true};

// A save directory holding the four demo slot files (made by make-demo-saves), or slot files of
// the test's own.
class SaveDirectory {
 public:
  SaveDirectory();  // the demo saves
  explicit SaveDirectory(const std::vector<demo::SaveFields>& slots);

  std::string path() const { return directory_.save_directory(); }  // with the final slash
  std::string slot_path(int slot) const { return directory_.slot_path(slot); }
  std::vector<unsigned char> bytes(int slot) const { return demo::read_file(slot_path(slot)); }
  // The four slot files' bytes; empty for one that is missing or no regular file.
  std::vector<std::vector<unsigned char>> all_bytes() const;

  // Lets every user into the directory and makes the slot files readable by everyone but
  // writable by their owner only.
  void open_to_everyone() const;

 private:
  testing::TemporaryDirectory directory_;
};

// Names a parameterized case by its `name` field.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& test) const {
    return test.param.name;
  }
};

// The demo saves' overview, as PaneCapture::text() gives it once joined.
using testing::demo_overview_rows;
using testing::differing_offsets;
using testing::joined;

bool pointer_on(const PaneCapture& screen, int slot);

// The start of the overview's hint line: the overview is on the screen.
inline const std::string overview_hint = "[Enter] Selects the File";
// Waits for the overview with the pointer on `pointer_slot`.
PaneCapture wait_for_overview(TmuxSession& session, int pointer_slot);
// The overview's styles: the pointer in the highlight, everything else normal.
inline auto overview_styles(int pointer_slot, Style normal, Style highlight) {
  return [=](int row, int column) {
    return row == pointer_slot + 1 && column == 1 ? highlight : normal;
  };
}

// Messages run past 80 columns; a pane of 200 keeps each on one row.
SessionOptions wide_pane();

// Copies the program into `directory`, opened to every user, and gives the copy's path: the
// unprivileged user may not reach the build tree.
std::string program_for_everyone(const testing::TemporaryDirectory& directory);

// Cells of one row, from `column` on.
struct Span {
  int row;
  int column;
  int length;
};

// One whole edit through the screens, made alike by the Linux and the Windows program: the keys
// on each screen, what the editor shows on the way, and the one word it writes.
struct EditJourney {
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

  // Every key from the overview to the editor's Enter, typed ahead in one go.
  std::vector<std::string> all_keys() const;
};
void PrintTo(const EditJourney& journey, std::ostream* out);
// One journey for each editor, on the demo saves.
const std::vector<EditJourney>& edit_journeys();
// The overview after the journey, as PaneCapture::text() gives it: the new line, the pointer on
// slot 0.
std::string overview_after(const EditJourney& journey);
// The four slot files after the journey against those before: of its slot only the journey's
// word changed, to its new bytes, and no other slot changed at all.
void expect_only_the_word_changed(const std::vector<std::vector<unsigned char>>& before,
                                  const std::vector<std::vector<unsigned char>>& after,
                                  const EditJourney& journey);

// The process named `name` whose parent is `parent` (field 4), polled for until it appears; -1
// and a test failure when none comes by the deadline. The name is checked because a shell's
// earlier commands may not have been reaped yet.
pid_t wait_for_child(pid_t parent, const std::string& name,
                     std::chrono::milliseconds deadline = default_deadline);

// Whether `stty -a` output shows the mode `name` switched on ("echo") or off ("-echo").
bool mode_on(const std::string& stty_report, const std::string& name);

// After the program has ended: the modes are those before it (echo, icanon, ixon among them),
// the alternate screen is left, the cursor shows, and the keypad and the cursor keys are back in
// their normal modes.
void expect_terminal_restored(TmuxSession& session);

}  // namespace varnhol::e2e
