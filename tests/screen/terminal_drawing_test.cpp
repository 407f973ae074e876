// The drawing of the grid on terminals of the types the program runs on: each update's bytes,
// made from the type's own description, replayed through a terminal model that behaves as the
// description says (wrapping at once after the last column, erasing in the default colours or in
// the current ones), must leave the model showing the grid cell for cell, without scrolling.
#include "screen/terminal_drawing.hpp"

#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>
// term.h names every capability as a macro; these two would hide the terminal model's members.
#undef lines
#undef columns

#include <functional>
#include <string>
#include <vector>

#include "screen/terminal_posix_description.hpp"
#include "screen_model.hpp"
#include "terminal_text.hpp"

namespace varnhol {
namespace {

using terminal_text::ScreenModel;

// A terminal type as the drawing meets it.
struct TypeCase {
  const char* type;
  bool utf8 = true;
  bool colour = true;
};

class LoadedType {
 public:
  explicit LoadedType(const TypeCase& type) {
    int error = 0;
    loaded_ = setupterm(type.type, -1, &error) == OK;
    if (!loaded_) return;
    sequences_.emplace();
    traits_ = description_traits(type.utf8, type.colour, true);
    behaviour_.background_colour_erase = tigetflag("bce") > 0;
    behaviour_.eats_newline_glitch = !(tigetflag("am") > 0) || tigetflag("xenl") > 0;
  }
  ~LoadedType() {
    sequences_.reset();
    if (loaded_) del_curterm(cur_term);
  }
  LoadedType(const LoadedType&) = delete;
  LoadedType& operator=(const LoadedType&) = delete;

  bool loaded() const { return loaded_; }
  DescriptionSequences& sequences() { return *sequences_; }
  const TerminalTraits& traits() const { return traits_; }
  terminal_text::Behaviour behaviour() const { return behaviour_; }

 private:
  bool loaded_ = false;
  std::optional<DescriptionSequences> sequences_;
  TerminalTraits traits_;
  terminal_text::Behaviour behaviour_;
};

// How the model must show a cell: its glyph, and the colours a terminal of `colours` gives it (the
// foreground of a blank does not show; without colours the highlight is reversed).
std::string cell_mismatch(const Grid& grid, const ScreenModel& model, const TerminalTraits& traits,
                          int row, int column) {
  const Cell& cell = grid.at(row, column);
  const auto& shown = model.at(row - 1, column - 1);
  const Glyph& glyph = traits.glyphs[cell.byte];
  const std::u32string wanted = terminal_text::code_points(glyph.bytes);
  const std::string where = "row " + std::to_string(row) + ", column " + std::to_string(column);
  if (!glyph.line_drawing && (wanted.size() != 1 || shown.character != wanted[0])) {
    return where + ": the wrong character";
  }
  const bool highlight = cell.is_highlight();
  const bool blank = glyph.bytes == " ";
  if (traits.colours == 0) {
    const bool reversed = (shown.style.attributes & terminal_text::reverse) != 0;
    if (reversed != highlight) return where + ": reversed " + std::to_string(reversed);
    return {};
  }
  const int background = highlight ? 4 : 0;
  int foreground = highlight ? 11 : 7;
  bool bold = false;
  if (traits.colours < 16 && foreground >= 8) foreground -= 8, bold = true;
  if (shown.style.background != background) {
    return where + ": background " + std::to_string(shown.style.background);
  }
  if (blank) return {};
  if (shown.style.foreground != foreground) {
    return where + ": foreground " + std::to_string(shown.style.foreground);
  }
  if (((shown.style.attributes & terminal_text::bold) != 0) != bold) return where + ": bold";
  return {};
}

std::string mismatches(const Grid& grid, const ScreenModel& model, const TerminalTraits& traits) {
  std::string found;
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      const std::string mismatch = cell_mismatch(grid, model, traits, row, column);
      if (!mismatch.empty() && found.size() < 400) found += mismatch + "\n";
    }
  }
  if (model.scrolled() != 0) found += "scrolled " + std::to_string(model.scrolled()) + " lines\n";
  if (!model.auto_wrap()) found += "left with the margins off\n";
  if (model.insert_mode()) found += "left in insert mode\n";
  return found;
}

// Screens of the kind the program shows: lines of text and a highlighted pointer.
void overview(Grid& grid, int pointer_row) {
  grid.clear();
  for (int row = 1; row <= 4; ++row) {
    grid.place_cursor(row, 3);
    grid.write("Lord Babbage of the Babylonians, has $ 340 , discovering Monarchy");
  }
  grid.place_cursor(pointer_row, 1);
  grid.set_highlight_colours();
  grid.write("\x10");
  grid.set_normal_colours();
  grid.place_cursor(25, 1);
  grid.write("[Enter] Selects the File, [\x18\x19] Moves pointer, [q] Quits");
}

void full_of_text(Grid& grid) {
  grid.clear();
  for (int row = 1; row <= screen_rows; ++row) {
    grid.place_cursor(row, 1);
    std::string line(80, static_cast<char>('A' + row));
    line[10] = '\x82';  // e acute
    if (row % 3 == 0) grid.set_highlight_colours();
    grid.write(line);
    grid.set_normal_colours();
  }
}

struct DrawingCase {
  const char* name;
  std::function<void(Grid&)> before;
  std::function<void(Grid&)> after;
  bool forgotten = false;  // the terminal shows something else when the second update comes
};

std::vector<DrawingCase> drawing_cases() {
  const auto at = [](int row, int column, const char* text, bool highlight = false) {
    return [=](Grid& grid) {
      overview(grid, 1);
      grid.place_cursor(row, column);
      if (highlight) grid.set_highlight_colours();
      grid.write(text);
      grid.set_normal_colours();
    };
  };
  const auto pointer = [](int row) { return [=](Grid& grid) { overview(grid, row); }; };
  return {
      {"the pointer moves down", pointer(1), pointer(2)},
      {"the pointer moves up three rows", pointer(4), pointer(1)},
      {"a change in the first column", pointer(1), at(3, 1, "Z")},
      {"a change in the last column", pointer(1), at(3, 80, "Z")},
      {"changes with a short gap", pointer(1), at(2, 3, "Xo#d")},
      {"changes with a long gap", pointer(1),
       [](Grid& grid) {
         overview(grid, 1);
         grid.place_cursor(2, 3);
         grid.write("X");
         grid.place_cursor(2, 60);
         grid.write("Y");
       }},
      {"a colour change only", pointer(1), at(2, 8, "Babbage", true)},
      {"rows blanked",
       [](Grid& grid) {
         overview(grid, 1);
         for (int row = 10; row <= 12; ++row) {
           grid.place_cursor(row, 1);
           grid.write("  Change Difficulty Level and a long line to blank again later");
         }
       },
       pointer(1)},
      {"blanks inside a row", pointer(1), at(3, 10, "                                  ")},
      {"a highlighted blank run", pointer(1), at(6, 10, "                    ", true)},
      {"the last column of the last row", pointer(1), at(25, 80, "X")},
      {"the last two cells of the last row", pointer(1), at(25, 79, "XY", true)},
      {"a whole new screen", pointer(1), full_of_text},
      {"a forgotten grid", pointer(1), pointer(2), true},
      {"a full screen forgotten", full_of_text, full_of_text, true},
  };
}

const TypeCase types[] = {
    {"xterm-256color"}, {"tmux-256color"}, {"screen"},
    {"linux"},          {"vt100"},         {"vt220"},
    {"ansi"},           {"cons25"},        {"xterm-256color", true, false},
    {"vt100", false},   {"screen", false},
};

TEST(TerminalDrawing, EveryTypeShowsEachUpdateCellForCellWithoutScrolling) {
  for (const TypeCase& type : types) {
    LoadedType loaded(type);
    if (!loaded.loaded()) {
      ADD_FAILURE() << type.type << ": no description installed (ncurses-term)";
      continue;
    }
    for (const DrawingCase& c : drawing_cases()) {
      SCOPED_TRACE(std::string(type.type) + (type.utf8 ? "" : ", 8-bit") +
                   (type.colour ? "" : ", no colour") + ": " + c.name);
      TerminalDrawing drawing(loaded.sequences(), loaded.traits());
      ScreenModel model(screen_rows, screen_columns, loaded.behaviour());
      Grid before;
      c.before(before);
      std::string bytes;
      drawing.update(before, bytes);
      model.feed(bytes);
      ASSERT_EQ(mismatches(before, model, loaded.traits()), "");
      if (c.forgotten) {
        model.feed("\x1b[H\x1b[31;42mX\x1b[5;5HYY\x1b[2;1H\x1b[K");  // someone else's output
        drawing.forget(screen_rows, screen_columns);
      }
      Grid after;
      c.after(after);
      bytes.clear();
      drawing.update(after, bytes);
      model.feed(bytes);
      EXPECT_EQ(mismatches(after, model, loaded.traits()), "");
      EXPECT_EQ(model.unknown_sequences(), 0);
      // An update that changes nothing writes nothing, colours and cursor included.
      bytes.clear();
      drawing.update(after, bytes);
      EXPECT_EQ(bytes, "");
    }
  }
}

TEST(TerminalDrawing, WritesTheChangeTheShortestWayOnXterm) {
  LoadedType loaded({"xterm-256color"});
  if (!loaded.loaded()) GTEST_SKIP() << "no description of xterm-256color installed";
  struct BytesCase {
    const char* name;
    std::function<void(Grid&)> before;
    std::function<void(Grid&)> after;
    std::string bytes;
  };
  const auto pointer = [](int row) { return [=](Grid& grid) { overview(grid, row); }; };
  const BytesCase cases[] = {
      // The colours the last update left serve the blank; the pointer gets both colours in one
      // sequence; one row down and one left by a line feed and a backspace; no reset at the end.
      {"the pointer moves down", pointer(1), pointer(2), "\x1b[H \n\b\x1b[93;44m\xe2\x96\xba"},
      {"the pointer moves back up", pointer(2), pointer(1),
       "\x1b[H\x1b[93;44m\xe2\x96\xba\n\b\x1b[40m "},
      // Blanked rows erased to their end in the background they need.
      {"rows blanked",
       [](Grid& grid) {
         overview(grid, 1);
         for (int row = 10; row <= 11; ++row) {
           grid.place_cursor(row, 3);
           grid.write("Change Difficulty Level");
         }
       },
       pointer(1), "\x1b[10;3H\x1b[K\n\x1b[K"},
  };
  for (const BytesCase& c : cases) {
    TerminalDrawing drawing(loaded.sequences(), loaded.traits());
    Grid before;
    c.before(before);
    std::string bytes;
    drawing.update(before, bytes);
    // From the cursor where the first update left it: after the last cell it wrote.
    Grid after;
    c.after(after);
    bytes.clear();
    drawing.update(after, bytes);
    EXPECT_EQ(terminal_text::code_points(bytes), terminal_text::code_points(c.bytes)) << c.name;
  }
}

}  // namespace
}  // namespace varnhol
