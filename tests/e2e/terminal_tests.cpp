// The real program on a real terminal (a tmux pane): what the slot overview looks like cell by
// cell, how keys arrive, and that quitting, refusals and a vt100 leave the terminal usable
// (signals, Ctrl+Z and a closed terminal are in the fault tests).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e_support.hpp"

namespace varnhol::e2e {
namespace {

using testing::bytes_read;

TEST(TmuxOverview, ShowsTheDemoSlotsWithTheirGlyphs) {
  SaveDirectory saves;
  TmuxSession session({varnhol_binary(), saves.path()});
  const PaneCapture screen = wait_for_overview(session, 0);

  EXPECT_EQ(screen.text(), joined(demo_overview_rows(0)));
  // The glyphs of bytes 0x10, 0x18, 0x19 and 0x82, each in one cell.
  EXPECT_EQ(screen.at(1, 1).glyph, "►");
  EXPECT_EQ(screen.at(25, 28).glyph, "↑");
  EXPECT_EQ(screen.at(25, 29).glyph, "↓");
  EXPECT_EQ(screen.at(25, 30).glyph, "]");
  EXPECT_EQ(screen.at(3, 9).glyph, "M");
  EXPECT_EQ(screen.at(3, 10).glyph, "é");
  EXPECT_EQ(screen.at(3, 11).glyph, "n");
  EXPECT_EQ(screen.at(3, 12).glyph, "é");
  EXPECT_TRUE(session.alternate_screen_on());
  EXPECT_FALSE(session.cursor_visible());

  session.send_keys({"Down"});
  EXPECT_EQ(wait_for_overview(session, 1).text(), joined(demo_overview_rows(1)));
  session.send_keys({"Down", "Down", "Down"});  // stops at slot 3
  EXPECT_EQ(wait_for_overview(session, 3).text(), joined(demo_overview_rows(3)));
}

struct ColourCase {
  const char* name;
  std::string term;
  bool no_color;
  Style normal;
  Style highlight;
};
void PrintTo(const ColourCase& test_case, std::ostream* out) { *out << test_case.name; }

class TmuxOverviewColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TmuxOverviewColours, AreDrawnCellByCell) {
  const ColourCase& colours = GetParam();
  SaveDirectory saves;
  SessionOptions options;
  options.term = colours.term;
  if (colours.no_color) options.environment.emplace_back("NO_COLOR", "1");
  TmuxSession session({varnhol_binary(), saves.path()}, options);

  PaneCapture screen = wait_for_overview(session, 0);
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(0)));
  EXPECT_EQ(screen.style_mismatches(overview_styles(0, colours.normal, colours.highlight)), "");

  // The pointer's old cell goes back to the normal colours.
  session.send_keys({"Down"});
  screen = wait_for_overview(session, 1);
  EXPECT_EQ(screen.style_mismatches(overview_styles(1, colours.normal, colours.highlight)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TmuxOverviewColours,
    ::testing::Values(ColourCase{"SixteenColours", "tmux-256color", false, normal_style,
                                 highlight_style},
                      ColourCase{"EightColours", "screen", false, normal_style, highlight_style_8},
                      ColourCase{"NoColorSet", "tmux-256color", true, plain_style, reverse_style},
                      ColourCase{"NoColoursAtAll", "vt100", false, plain_style, reverse_style}),
    CaseName());

TEST(TmuxOverview, DrawsEscapeAndControlBytesInNamesAsGlyphs) {
  // Names that would set the title, clear the screen, move the cursor or change the colours if
  // their bytes reached the terminal.
  std::vector<demo::SaveFields> slots{demo::demo_slot(0), demo::demo_slot(1), demo::demo_slot(0),
                                      demo::demo_slot(3)};
  slots[0].civilizations[1].leader_name = "\x1B]0;title\x07";
  slots[1].civilizations[3].leader_name = "\x1B[2J\x1B[H";
  slots[2].civilizations[1].civilization_name = "a\rb\nc\bd\te";
  slots[3].civilizations[7].leader_name =
      "\x9B"
      "2J\x1B[31m";
  SaveDirectory saves(slots);
  TmuxSession session({varnhol_binary(), saves.path()});

  const PaneCapture screen = wait_for_overview(session, 0);
  std::vector<std::string> rows{
      "► Lord ←]0;title• of the Babylonians, has $ 340 , discovering Monarchy",
      "  King ←[2J←[H of the Egyptians, has $ 4660 , discovering Pottery",
      "  Lord Babbage of the a♪b◙c◘d○e, has $ 340 , discovering Monarchy",
      "  Emporer ¢2J←[31m of the Russians, has $ 65535 , discovering Future Technology",
  };
  rows.resize(24);
  rows.push_back("[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits");
  EXPECT_EQ(screen.text(), joined(rows));
  EXPECT_EQ(screen.style_mismatches(overview_styles(0, normal_style, highlight_style)), "");
  EXPECT_EQ(session.pane_title(), TmuxSession::initial_title);

  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(session.pane_title(), TmuxSession::initial_title);
}

TEST(TmuxEnds, QuitExitsZeroAndRestoresTheTerminal) {
  SaveDirectory saves;
  TmuxSession session({varnhol_binary(), saves.path()});
  wait_for_overview(session, 0);

  // While the program runs: keys one at a time, no echo, no flow control, signals kept.
  const std::string running = session.modes_now();
  for (const char* mode : {"-icanon", "-echo", "-ixon", "isig"}) {
    EXPECT_TRUE(mode_on(running, mode)) << mode << " expected while running:\n" << running;
  }

  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  expect_terminal_restored(session);
  // The shell's screen is back and nothing was printed on it.
  EXPECT_EQ(session.capture().text(), "");
}

// A vt100's sgr0 is "\E[m^O$<2>": the "$<2>" asks for a delay and must not land on the screen
// when the terminal is restored in a hurry. Without an alternate screen the program's last screen
// stays, so any stray text would show on it.
TEST(TmuxEnds, ASignalOnAVt100LeavesNoPaddingOnTheScreen) {
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  SessionOptions options;
  options.term = "vt100";
  TmuxSession session({varnhol_binary(), saves.path()}, options);
  wait_for_overview(session, 0);

  ::kill(session.program_pid(), SIGTERM);
  EXPECT_EQ(session.wait_for_exit(), 143);
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
  EXPECT_EQ(session.capture().text().find("$<"), std::string::npos) << session.capture().text();
}

TEST(TmuxKeys, IgnoredKeysLeaveThePointerAndNothingFreezes) {
  SaveDirectory saves;
  TmuxSession session({varnhol_binary(), saves.path()});
  wait_for_overview(session, 0);

  // Ctrl+S would stop the terminal's output under flow control: the move would not show.
  session.send_keys({"C-s"});
  session.send_keys({"Down"});
  wait_for_overview(session, 1);

  // Function keys arrive as escape sequences; F1 is ESC O P, which taken apart would be a P, a
  // move down. Each batch is followed by one Down: once it shows, every key before it was handled.
  session.send_keys({"F1", "F2", "F3", "F4", "F12", "PageDown", "End", "Left", "Right", "Tab",
                     "BSpace", "DC", "IC", "C-q", "C-j", "Q"});
  session.send_keys({"Down"});
  wait_for_overview(session, 2);

  // Home (ESC [ H or ESC O H) taken apart would be an H, a move up; and a lone Escape must not
  // swallow the key typed right after it.
  session.send_keys({"Home", "PageUp", "Escape", "Down"});
  const PaneCapture screen = wait_for_overview(session, 3);
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(3)));
  EXPECT_FALSE(session.has_exited());
}

// As on the DOS keyboard, Shift with an arrow is the arrow; Ctrl or Alt with one is a key of its
// own that moves nothing (the terminal sends ESC [ 1 ; 2 B, 5 B, 3 B ...).
TEST(TmuxKeys, ShiftWithAnArrowMovesAndCtrlOrAltWithOneDoesNot) {
  SaveDirectory saves;
  TmuxSession session({varnhol_binary(), saves.path()});
  wait_for_overview(session, 0);
  session.send_keys({"S-Down"});
  wait_for_overview(session, 1);
  session.send_keys({"C-Down", "M-Down", "C-Up", "M-Up", "C-M-Down", "Down"});
  wait_for_overview(session, 2);
  session.send_keys({"S-Up"});
  const PaneCapture screen = wait_for_overview(session, 1);
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(1)));
  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
}

TEST(TmuxSize, ASmallTerminalShowsTheNoticeAndGrowingBringsTheScreenBack) {
  SaveDirectory saves;
  SessionOptions options;
  options.columns = 70;
  options.rows = 20;
  TmuxSession session({varnhol_binary(), saves.path()}, options);

  PaneCapture screen = session.wait_for(
      [](const PaneCapture& pane) { return pane.contains("80 x 25") && pane.contains("70 x 20"); },
      "the notice naming 80 x 25 and 70 x 20");
  EXPECT_FALSE(screen.contains(overview_hint));
  EXPECT_TRUE(screen.contains("q quits")) << screen.text();

  session.resize(80, 25);
  screen = wait_for_overview(session, 0);
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(0)));
  EXPECT_EQ(screen.style_mismatches(overview_styles(0, normal_style, highlight_style)), "");
  session.send_keys({"Down", "Down"});
  wait_for_overview(session, 2);

  session.resize(60, 10);
  session.wait_for(
      [](const PaneCapture& pane) { return pane.contains("80 x 25") && pane.contains("60 x 10"); },
      "the notice naming 80 x 25 and 60 x 10");

  // A larger terminal shows the screen at its top left, the rest blank.
  session.resize(100, 30);
  screen = wait_for_overview(session, 2);
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(2)));
  session.send_keys({"Up"});
  wait_for_overview(session, 1);
  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
}

// Resizes that come faster than the screen is drawn, some while it is being drawn: each wakes the
// key wait, none is lost, and the last size decides what is shown.
TEST(TmuxSize, AStormOfResizesEndsOnTheScreenForTheLastSize) {
  SaveDirectory saves;
  TmuxSession session({varnhol_binary(), saves.path()});
  wait_for_overview(session, 0);
  session.send_keys({"Down"});
  wait_for_overview(session, 1);
  const std::pair<int, int> sizes[] = {{70, 20}, {120, 40}, {80, 24}, {81, 25}, {60, 10}};
  for (int round = 0; round < 8; ++round) {
    for (const auto& [columns, rows] : sizes) session.resize(columns, rows);
  }
  session.resize(80, 25);
  const PaneCapture screen = wait_for_overview(session, 1);
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(1)));
  EXPECT_EQ(screen.style_mismatches(overview_styles(1, normal_style, highlight_style)), "");
  session.resize(70, 20);
  session.wait_for(
      [](const PaneCapture& pane) { return pane.contains("80 x 25") && pane.contains("70 x 20"); },
      "the notice for the last size");
  session.resize(80, 25);
  wait_for_overview(session, 1);
  session.send_keys({"Up"});
  wait_for_overview(session, 0);
  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
}

// Waits until the program has read `count` more bytes than `before`: the keys sent have been
// taken, though nothing on the screen may show it.
void wait_for_keys_read(pid_t pid, long before, long count) {
  const auto start = std::chrono::steady_clock::now();
  while (bytes_read(pid) < before + count) {
    if (std::chrono::steady_clock::now() - start >= default_deadline) {
      ADD_FAILURE() << "the program did not read the keys";
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
}

TEST(TmuxSize, BehindTheNoticeEveryKeyButQIsIgnored) {
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  SessionOptions options;
  options.rows = 24;  // a common default, one row short
  TmuxSession session({varnhol_binary(), saves.path()}, options);
  session.wait_for_text("This one is 80 x 24.");
  const pid_t pid = session.program_pid();

  // Enter, Enter, Down, Enter would write Prince into slot 0, unseen. Under keypad mode Down is
  // ESC O B: six bytes in all.
  const long read_before = bytes_read(pid);
  session.send_keys({"Enter", "Enter", "Down", "Enter"});
  wait_for_keys_read(pid, read_before, 6);
  EXPECT_EQ(saves.all_bytes(), before);

  // The screen comes back exactly as it was, and keys act again.
  session.resize(80, 25);
  PaneCapture screen = wait_for_overview(session, 0);
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(0)));
  EXPECT_EQ(screen.style_mismatches(overview_styles(0, normal_style, highlight_style)), "");
  session.send_keys({"Enter"});
  session.wait_for_text("Change Difficulty Level");

  // In the action menu, hidden again: q still quits, writing nothing.
  session.resize(80, 24);
  session.wait_for_text("q quits");
  session.send_keys({"Down", "Enter", "q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
}

// ---------------------------------------------------------------------------------------------
// Keys as terminals send them.

struct KeypadEnterCase {
  std::string name;
  std::string term;
  int slot;
  std::vector<std::string> to_editor;  // from the overview; every Enter the keypad's
  std::string editor_title;
  std::vector<std::string> in_editor;
  std::size_t offset;
  unsigned char value;
  std::string new_line;
};
void PrintTo(const KeypadEnterCase& test_case, std::ostream* out) { *out << test_case.name; }

class TmuxKeypadEnter : public ::testing::TestWithParam<KeypadEnterCase> {};

TEST_P(TmuxKeypadEnter, ChoosesOnTheOverviewTheMenuAndInTheEditor) {
  const KeypadEnterCase& keypad = GetParam();
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  SessionOptions options;
  options.term = keypad.term;
  TmuxSession session({varnhol_binary(), saves.path()}, options);
  wait_for_overview(session, 0);

  session.send_keys(keypad.to_editor);
  session.wait_for_text(keypad.editor_title);
  session.send_keys(keypad.in_editor);
  session.send_keys({"KPEnter"});
  std::vector<std::string> rows = demo_overview_rows(0);
  rows[static_cast<std::size_t>(keypad.slot)] = keypad.new_line;
  if (keypad.slot == 0) rows[0].replace(0, 1, "►");
  const PaneCapture screen =
      session.wait_for([&rows](const PaneCapture& pane) { return pane.text() == joined(rows); },
                       "the overview showing the new value");
  EXPECT_EQ(screen.text(), joined(rows));

  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  auto expected = before;
  expected[static_cast<std::size_t>(keypad.slot)][keypad.offset] = keypad.value;
  expected[static_cast<std::size_t>(keypad.slot)][keypad.offset + 1] = 0;
  EXPECT_EQ(saves.all_bytes(), expected);
}

std::vector<KeypadEnterCase> keypad_enter_cases() {
  std::vector<KeypadEnterCase> cases;
  const std::pair<const char*, std::string> terms[] = {
      {"Tmux", "tmux-256color"}, {"Screen", "screen"}, {"Screen256", "screen-256color"}};
  for (const auto& [term_name, term] : terms) {
    const std::string on = std::string("On") + term_name;
    // Slot 1 is at King; Up highlights Prince.
    cases.push_back({"DifficultyLevel" + on,
                     term,
                     1,
                     {"Down", "KPEnter", "KPEnter"},
                     "Difficulty Level Change",
                     {"Up"},
                     10,
                     2,
                     "  Prince Ramesses of the Egyptians, has $ 4660 , discovering Pottery"});
    // Slot 0 runs civilization 1; one Down reaches the Germans.
    cases.push_back({"Race" + on,
                     term,
                     0,
                     {"KPEnter", "Down", "KPEnter"},
                     "Race Change",
                     {"Down"},
                     2,
                     2,
                     "  Lord Frederick of the Germans, has $ 75 , discovering Monarchy"});
    // Slot 3 researches Future Technology; Down wraps to Code of Laws.
    cases.push_back({"Discovery" + on,
                     term,
                     3,
                     {"Down", "Down", "Down", "KPEnter", "Down", "Down", "KPEnter"},
                     "Discovery Change",
                     {"Down"},
                     14,
                     1,
                     "  Emporer Stalin of the Russians, has $ 65535 , discovering Code of Laws"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Terminals, TmuxKeypadEnter, ::testing::ValuesIn(keypad_enter_cases()),
                         CaseName());

TEST(TmuxKeys, AnUnknownControlSequenceIsSwallowedWhole) {
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  TmuxSession session({varnhol_binary(), saves.path()});
  wait_for_overview(session, 0);
  session.send_keys({"Down"});
  wait_for_overview(session, 1);
  // Sequences no description names, each holding a byte that alone would move (H, P) or choose
  // (M is no key, but a carriage return would be). From slot 1 each is followed by one Down: a
  // leaked H or P would leave the pointer on slot 1 or 3 instead of 2.
  const std::vector<std::vector<std::string>> sequences = {
      {"1b", "5b", "37", "3b", "37", "48"},              // ESC [ 7 ; 7 H
      {"1b", "5b", "39", "50"},                          // ESC [ 9 P
      {"1b", "4f", "39", "50"},                          // ESC O 9 P
      {"1b", "4f", "48"},                                // ESC O H where Home is ESC [ 1 ~
      {"1b", "5b", "31", "20", "50"},                    // ESC [ 1 SP P
      {"1b", "5b", "3f", "32", "30", "30", "34", "48"},  // ESC [ ? 2 0 0 4 H
  };
  for (const auto& bytes : sequences) {
    std::vector<std::string> keys{"-H"};
    keys.insert(keys.end(), bytes.begin(), bytes.end());
    session.send_keys(keys);
    session.send_keys({"Down"});
    wait_for_overview(session, 2);
    session.send_keys({"Up"});
    wait_for_overview(session, 1);
  }
  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(saves.all_bytes(), before);
}

TEST(TmuxKeys, EscapeThenACharacterIsThatCharacter) {
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  TmuxSession session({varnhol_binary(), saves.path()});
  wait_for_overview(session, 0);

  // Escape and P in one write (as Alt+P sends it) is a P: a move down.
  session.send_keys({"-H", "1b", "50"});
  wait_for_overview(session, 1);
  // Escape and Escape and Down: the second Escape starts anew and Down is a key.
  session.send_keys({"-H", "1b", "1b", "1b", "4f", "42"});
  wait_for_overview(session, 2);
  // Escape then q quits.
  session.send_keys({"-H", "1b", "71"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
}

// A message as printed, without the line breaks the pane's width put into it.
std::string unwrapped(const PaneCapture& screen) {
  std::string text = screen.text();
  std::erase(text, '\n');
  return text;
}

struct RefusalCase {
  const char* name;
  std::string term;
  std::vector<std::pair<std::string, std::string>> environment;
  bool unset_term;
  std::string message;
};
void PrintTo(const RefusalCase& test_case, std::ostream* out) { *out << test_case.name; }

class TmuxRefusedStart : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TmuxRefusedStart, SaysWhatFailedBeforeAnythingIsTouched) {
  const RefusalCase& refusal = GetParam();
  testing::TemporaryDirectory saves;  // empty: any slot file access would create a file
  SessionOptions options;
  options.term = refusal.term;
  options.environment = refusal.environment;
  std::vector<std::string> command{varnhol_binary(), saves.save_directory()};
  if (refusal.unset_term) command.insert(command.begin(), {"env", "-u", "TERM"});
  TmuxSession session(command, options);

  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: ");
  EXPECT_EQ(unwrapped(screen), refusal.message);
  EXPECT_EQ(session.pane_title(), TmuxSession::initial_title);
  EXPECT_FALSE(testing::file_exists(saves.slot_path(0)));
  expect_terminal_restored(session);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TmuxRefusedStart,
    ::testing::Values(
        RefusalCase{"UnknownType",
                    "no-such-term",
                    {},
                    false,
                    "varnhol: the terminal cannot be used: unknown terminal type \"no-such-term\""},
        RefusalCase{"TermEmpty", "", {}, false, "varnhol: TERM is not set"},
        RefusalCase{"TermUnset", "tmux-256color", {}, true, "varnhol: TERM is not set"},
        RefusalCase{"CannotPlaceTheCursor",
                    "dumb",
                    {},
                    false,
                    "varnhol: the terminal cannot be used: TERM=dumb cannot place the cursor"},
        RefusalCase{"HardCopy",
                    "tty33",
                    {},
                    false,
                    "varnhol: the terminal cannot be used: TERM=tty33 cannot place the cursor"},
        // It wraps at once after the last column, with no way to write the bottom-right cell but
        // by scrolling the screen.
        RefusalCase{
            "ScrollsAtItsLastCell",
            "pcansi",
            {},
            false,
            "varnhol: the terminal cannot be used: TERM=pcansi would scroll at its last cell"},
        RefusalCase{"WindowTooLarge",
                    "tmux-256color",
                    {{"LINES", "40000"}, {"COLUMNS", "100"}},
                    false,
                    "varnhol: the terminal cannot be used: a window of 100 x 40000 cannot be used"},
        // A TERM that would retitle the window and clear it, written raw.
        RefusalCase{"EscapesInTerm",
                    "\x1B]2;owned\x07\x1B[2J\xC3\xA9\x9B",
                    {},
                    false,
                    "varnhol: the terminal cannot be used: unknown terminal type "
                    "\"\\033]2;owned\\a\\033[2J\xC3\xA9\\x9b\""}),
    CaseName());

// A description that is there but cannot be read is named with the error of reading it, not
// taken for an unknown type: in place of the file a folder, a file the user may not read, and a
// file that is no description at all.
enum class Description { Folder, Unreadable, NotADescription };

struct DescriptionCase {
  const char* name;
  Description description;
  std::string message;
};
void PrintTo(const DescriptionCase& test_case, std::ostream* out) { *out << test_case.name; }

class TmuxRefusedDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(TmuxRefusedDescription, NamesTheErrorOfReadingIt) {
  const DescriptionCase& refusal = GetParam();
  testing::TemporaryDirectory terminfo;  // TERMINFO: the type's own folder, searched first
  ASSERT_EQ(::chmod(terminfo.path().c_str(), 0755), 0);
  const std::string folder = terminfo.path() + "/v";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  const std::string file = folder + "/varnhol-test-term";
  switch (refusal.description) {
    case Description::Folder: ASSERT_TRUE(std::filesystem::create_directory(file)); break;
    case Description::Unreadable:
      std::ofstream(file) << "whatever it holds\n";
      ASSERT_EQ(::chmod(file.c_str(), 0), 0);
      break;
    case Description::NotADescription: std::ofstream(file) << "no compiled description\n"; break;
  }
  testing::TemporaryDirectory saves;
  testing::TemporaryDirectory program;
  SessionOptions options = wide_pane();
  options.term = "varnhol-test-term";
  options.environment = {{"TERMINFO", terminfo.path()}};
  options.working_directory = program.path();
  // Root reads any file: the unreadable one is tried as nobody.
  const std::vector<std::string> command{program_for_everyone(program), saves.save_directory()};
  TmuxSession session(
      refusal.description == Description::Unreadable ? as_unprivileged_user(command) : command,
      options);

  EXPECT_EQ(session.wait_for_exit(), 1);
  EXPECT_EQ(unwrapped(session.wait_for_text("varnhol: ")), refusal.message);
  EXPECT_FALSE(testing::file_exists(saves.slot_path(0)));
  expect_terminal_restored(session);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TmuxRefusedDescription,
    ::testing::Values(
        DescriptionCase{"AFolder", Description::Folder,
                        "varnhol: the terminal cannot be used: the description of terminal type "
                        "\"varnhol-test-term\" cannot be read (Is a directory)"},
        DescriptionCase{"Unreadable", Description::Unreadable,
                        "varnhol: the terminal cannot be used: the description of terminal type "
                        "\"varnhol-test-term\" cannot be read (Permission denied)"},
        DescriptionCase{"NotADescription", Description::NotADescription,
                        "varnhol: the terminal cannot be used: the description of terminal type "
                        "\"varnhol-test-term\" cannot be read"}),
    CaseName());

// Keys read from one terminal and the screen drawn on another; a restore would copy one
// terminal's modes onto the other.
class TmuxTwoTerminals : public ::testing::TestWithParam<bool> {};

TEST_P(TmuxTwoTerminals, AreRefusedAndTheOtherTerminalIsLeftAlone) {
  const bool output_elsewhere = GetParam();
  testing::TemporaryDirectory saves;
  TmuxSession other({"sleep", "600"});
  const std::string other_tty = other.pane_tty();
  ASSERT_FALSE(other_tty.empty());
  const std::string other_modes = run_command({"stty", "-a", "-F", other_tty}).output;
  SessionOptions options;
  (output_elsewhere ? options.standard_output : options.standard_input) = other_tty;
  TmuxSession session({varnhol_binary(), saves.save_directory()}, options);

  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: ");
  EXPECT_EQ(screen.text(), "varnhol: standard input and output must be the same terminal");
  EXPECT_FALSE(testing::file_exists(saves.slot_path(0)));
  expect_terminal_restored(session);
  EXPECT_EQ(other.capture().text(), "");
  EXPECT_FALSE(other.alternate_screen_on());
  EXPECT_EQ(run_command({"stty", "-a", "-F", other_tty}).output, other_modes);
}

INSTANTIATE_TEST_SUITE_P(Redirected, TmuxTwoTerminals, ::testing::Values(true, false),
                         [](const auto& test) {
                           return std::string(test.param ? "OutputToAnother" : "InputFromAnother");
                         });

TEST(TmuxEnds, OutputToDevTtyIsTheSameTerminal) {
  SaveDirectory saves;
  SessionOptions options;
  options.standard_output = "/dev/tty";
  TmuxSession session({varnhol_binary(), saves.path()}, options);
  wait_for_overview(session, 0);
  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  expect_terminal_restored(session);
}

TEST(TmuxEnds, AFailureMessageShowsControlBytesInThePathAsEscapes) {
  testing::TemporaryDirectory parent;
  // A save directory that does not exist, named to retitle the window, clear the screen and turn
  // the rest of the line right to left.
  const std::string name =
      "\x1B]2;owned\x07\x1B[2J\x9B"
      "2J\xE2\x80\xAE"
      "civil\xC3\xA9";
  TmuxSession session({varnhol_binary(), parent.path() + "/" + name + "/"});

  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: ");
  const std::string shown =
      parent.path() + "/\\033]2;owned\\a\\033[2J\\x9b2J\\xe2\\x80\\xaecivil\xC3\xA9/";
  EXPECT_EQ(unwrapped(screen), "varnhol: Path not found: " + shown) << screen.text();
  EXPECT_EQ(session.pane_title(), TmuxSession::initial_title);
  EXPECT_FALSE(testing::file_exists(parent.path() + "/" + name));
  expect_terminal_restored(session);
}

// The restore at a signal writes every byte the description asks for, however many: here the
// sequence that leaves the alternate screen comes after 280 others.
TEST(TmuxEnds, ASignalRestoresATerminalWithALongDescription) {
  testing::TemporaryDirectory terminfo;
  const CommandResult source = run_command({"infocmp", "-x", "tmux-256color"});
  ASSERT_EQ(source.status, 0);
  std::string description = source.output;
  const std::string rmcup = "rmcup=\\E[?1049l,";
  const auto at = description.find(rmcup);
  ASSERT_NE(at, std::string::npos) << description;
  std::string long_rmcup = "rmcup=";
  for (int k = 0; k < 70; ++k) long_rmcup += "\\E[0m";
  long_rmcup += "\\E[?1049l,";
  description.replace(at, rmcup.size(), long_rmcup);
  const auto name = description.find("\ntmux-256color|");
  ASSERT_NE(name, std::string::npos) << description;
  description.replace(name + 1, std::string("tmux-256color").size(), "varnhol-long");
  const std::string source_file = terminfo.path() + "/varnhol-long.src";
  {
    std::ofstream out(source_file);
    out << description;
  }
  ASSERT_EQ(run_command({"tic", "-x", "-o", terminfo.path(), source_file}).status, 0);

  SaveDirectory saves;
  const auto before = saves.all_bytes();
  SessionOptions options;
  options.term = "varnhol-long";
  options.environment = {{"TERMINFO", terminfo.path()}};
  TmuxSession session({varnhol_binary(), saves.path()}, options);
  wait_for_overview(session, 0);
  ASSERT_TRUE(session.alternate_screen_on());

  ::kill(session.program_pid(), SIGTERM);
  EXPECT_EQ(session.wait_for_exit(), 143);
  EXPECT_EQ(saves.all_bytes(), before);
  expect_terminal_restored(session);
}

}  // namespace
}  // namespace varnhol::e2e
