// The Windows program (varnhol.exe) under Wine in a tmux pane: Wine turns its console into the
// pane, so the same harness reads its screens cell by cell. What it must show and write is the
// Linux program's; what Wine's console makes of it is stated where it differs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.hpp"

namespace varnhol::e2e {
namespace {

// Wine draws the console's normal attribute (7 on 0) in the terminal's own colours, and the
// highlight (14 on 1) as bright yellow on blue, as the Linux program does.
const Style wine_normal{};
const Style wine_reversed{0, 7, false, false};  // 0x70: the marker without colours

// The save directory as a Windows user types it: on drive Z:, which Wine maps to /, in capitals
// (the file system finds the names whatever their case) and ending with a backslash.
std::string windows_path(const std::string& path) {
  std::string text = "Z:" + path;
  std::replace(text.begin(), text.end(), '/', '\\');
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

SessionOptions under_wine(SessionOptions options = {}) {
  options.environment.emplace_back("WINEPREFIX", VARNHOL_WINEPREFIX);
  options.environment.emplace_back("WINEDEBUG", "-all");
  return options;
}

std::vector<std::string> program(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"wine", varnhol_binary()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// Wine keeps the terminal's modes and shows the cursor again; it has no alternate screen, so the
// program's last screen stays in the pane.
void expect_console_restored(TmuxSession& session) {
  EXPECT_EQ(session.modes_after(), session.modes_before());
  EXPECT_TRUE(session.cursor_visible()) << "the cursor is still hidden";
}

const std::string overview_hint = "[Enter] Selects the File";

auto pointer_styles(int row, int column, Style highlight = highlight_style) {
  return [=](int r, int c) { return r == row && c == column ? highlight : wine_normal; };
}

TEST(WindowsProgram, OverviewGlyphsAndColoursCellByCell) {
  SaveDirectory saves;
  TmuxSession session(program({windows_path(saves.path())}), under_wine());
  PaneCapture screen = session.wait_for_text(overview_hint);
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(0)));
  EXPECT_EQ(screen.at(1, 1).glyph, "►");
  EXPECT_EQ(screen.at(25, 28).glyph, "↑");
  EXPECT_EQ(screen.at(25, 29).glyph, "↓");
  EXPECT_EQ(screen.at(3, 10).glyph, "é");
  EXPECT_EQ(screen.style_mismatches(pointer_styles(1, 1)), "");
  EXPECT_FALSE(session.cursor_visible());

  // The pointer's old cell goes back to the normal colours; Down stops at slot 3.
  session.send_keys({"Down", "Down", "Down", "Down"});
  screen = session.wait_for([](const PaneCapture& pane) { return pointer_on(pane, 3); },
                            "the pointer on slot 3");
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(3)));
  EXPECT_EQ(screen.style_mismatches(pointer_styles(4, 1)), "");

  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  expect_console_restored(session);
}

TEST(WindowsProgram, WithoutColoursTheMarkerIsReversed) {
  SaveDirectory saves;
  SessionOptions options = under_wine();
  options.environment.emplace_back("NO_COLOR", "1");
  TmuxSession session(program({windows_path(saves.path())}), options);
  const PaneCapture screen = session.wait_for_text(overview_hint);
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(0)));
  EXPECT_EQ(screen.style_mismatches(pointer_styles(1, 1, wine_reversed)), "");
}

// NO_COLOR set but empty asks for nothing: the colours stay.
TEST(WindowsProgram, AnEmptyNoColorKeepsTheColours) {
  SaveDirectory saves;
  SessionOptions options = under_wine();
  options.environment.emplace_back("NO_COLOR", "");
  TmuxSession session(program({windows_path(saves.path())}), options);
  const PaneCapture screen = session.wait_for_text(overview_hint);
  EXPECT_EQ(screen.style_mismatches(pointer_styles(1, 1)), "");
}

class WindowsJourney : public ::testing::TestWithParam<EditJourney> {};

TEST_P(WindowsJourney, ChangesExactlyTheFieldsWordAndShowsIt) {
  const EditJourney& journey = GetParam();
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  TmuxSession session(program({windows_path(saves.path())}), under_wine());
  session.wait_for_text(overview_hint);
  // Keys typed ahead are taken one at a time, each by the screen that waits for it.
  session.send_keys(journey.all_keys());

  const std::string expected = overview_after(journey);
  const PaneCapture screen =
      session.wait_for([&expected](const PaneCapture& pane) { return pane.text() == expected; },
                       "the overview showing the new value");
  EXPECT_EQ(screen.style_mismatches(pointer_styles(1, 1)), "");
  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  expect_only_the_word_changed(before, saves.all_bytes(), journey);
  expect_console_restored(session);
}

INSTANTIATE_TEST_SUITE_P(Editors, WindowsJourney, ::testing::ValuesIn(edit_journeys()), CaseName());

TEST(WindowsProgram, CtrlCEndsWith130AndWritesNothing) {
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  TmuxSession session(program({windows_path(saves.path())}), under_wine());
  session.wait_for_text(overview_hint);
  session.send_keys({"Enter", "Enter"});
  session.wait_for_text("Difficulty Level Change");
  session.send_keys({"Down", "C-c"});
  EXPECT_EQ(session.wait_for_exit(), 130);
  EXPECT_EQ(saves.all_bytes(), before);
  expect_console_restored(session);
}

// Wine's console takes its size from the terminal when the program starts and does not follow a
// resize, so the window is small from the start here.
TEST(WindowsProgram, ASmallWindowShowsTheNoticeAndOnlyQMeansAnything) {
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  SessionOptions options = under_wine();
  options.columns = 70;
  options.rows = 20;
  TmuxSession session(program({windows_path(saves.path())}), options);
  const std::string notice =
      "Varnhol needs a terminal of 80 x 25.\nThis one is 70 x 20.\nMake it larger to go on; q "
      "quits.";
  PaneCapture screen = session.wait_for_text("This one is 70 x 20.");
  EXPECT_EQ(screen.text(), notice);

  // Enter, Down and Q change nothing, and nothing is chosen behind the notice.
  session.send_keys({"Enter", "Down", "Enter", "Q", "Enter"});
  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(saves.all_bytes(), before);
  expect_console_restored(session);
}

TEST(WindowsProgram, NoSaveDirectoryShowsTheUsageScreen) {
  TmuxSession session(program({}), under_wine());
  EXPECT_EQ(session.wait_for_exit(), 0);
  const PaneCapture screen = session.wait_for_text("$ varnhol ~/dosbox/civ/");
  EXPECT_EQ(screen.row_text(1), "You have not told Varnhol where your");
  EXPECT_EQ(screen.row_text(8), "C:\\>varnhol c:\\mps\\civ\\");
}

TEST(WindowsProgram, NoConsoleIsRefusedBeforeAnythingIsTouched) {
  for (const bool input_redirected : {true, false}) {
    SCOPED_TRACE(input_redirected ? "input from /dev/null" : "output to a file");
    testing::TemporaryDirectory saves;  // empty: any slot file access would create a file
    testing::TemporaryDirectory output;
    SessionOptions options = under_wine();
    if (input_redirected) {
      options.standard_input = "/dev/null";
    } else {
      options.standard_output = output.path() + "/out.txt";
    }
    TmuxSession session(program({windows_path(saves.save_directory())}), options);
    EXPECT_EQ(session.wait_for_exit(), 1);
    session.wait_for_text("varnhol: standard input and output must be a terminal");
    EXPECT_FALSE(testing::file_exists(saves.slot_path(0)));
    if (!input_redirected) {
      EXPECT_EQ(read_text_file(options.standard_output), "");
    }
  }
}

// Keys without a character give their scan code, and only Up (72) and Down (80) of them move;
// H and P move as their character codes; modifiers alone give nothing.
TEST(WindowsProgram, KeysMapOntoTheDosKeyTexts) {
  SaveDirectory saves;
  TmuxSession session(program({windows_path(saves.path())}), under_wine());
  session.wait_for_text(overview_hint);
  session.send_keys({"F1",     "F2",   "F10",   "F12", "PageDown", "End", "Home",
                     "PageUp", "Left", "Right", "Tab", "BSpace",   "DC",  "IC",
                     "Escape", "C-s",  "C-q",   "Q",   "h",        "p",   "Down"});
  auto on = [&session](int slot) {
    return session.wait_for([slot](const PaneCapture& pane) { return pointer_on(pane, slot); },
                            "the pointer on slot " + std::to_string(slot));
  };
  on(1);
  session.send_keys({"P", "P"});
  on(3);
  session.send_keys({"H"});
  on(2);
  session.send_keys({"Up"});
  EXPECT_EQ(on(1).text(), joined(demo_overview_rows(1)));
  EXPECT_FALSE(session.has_exited());
}

// One key record for varnhol-console-keys: virtual key, scan code, character, control key state,
// repeat count, down.
std::string record(int virtual_key, int scan_code, int character, int state, int repeat = 1,
                   bool down = true) {
  return std::to_string(virtual_key) + "," + std::to_string(scan_code) + "," +
         std::to_string(character) + "," + std::to_string(state) + "," + std::to_string(repeat) +
         "," + (down ? "1" : "0") + ";";
}

// Key records as a real console makes them, written into the program's console: of all those that
// a terminal cannot send to Wine, only Shift with an arrow, the keypad's arrows with NumLock off
// and the repeat count move, and none chooses.
TEST(WindowsProgram, KeyRecordsActAsTheDosKeysTheyStandFor) {
  constexpr int shift = 0x10, ctrl = 0x08, alt = 0x02, enhanced = 0x100;
  constexpr int vk_up = 0x26, vk_down = 0x28;
  const std::string records =
      record(0xBB, 13, 0, ctrl) +                 // Ctrl+=: scan code 13, no character
      record(0xDD, 13, 0, 0) +                    // a dead key on scan code 13
      record('H', 0x23, 'h', alt) +               // Alt+H
      record('H', 0x23, 'H', alt | shift) +       // Alt+Shift+H
      record('P', 0x19, 'p', alt) +               // Alt+P
      record(vk_up, 72, 0, ctrl | enhanced) +     // Ctrl+Up
      record(vk_down, 80, 0, ctrl | enhanced) +   // Ctrl+Down
      record(vk_down, 80, 0, alt | enhanced) +    // Alt+Down
      record(vk_up, 72, 0, alt) +                 // Alt with the keypad's 8
      record(0xBA, 72, 0, 0) +                    // no character on scan code 72
      record(0xBF, 80, 0, 0) +                    // nor on 80
      record(vk_down, 80, 0, enhanced, 1, false)  // Down going up
      + record(vk_down, 80, 0, shift | enhanced)  // Shift+Down: slot 1
      + record(vk_down, 80, 0, enhanced, 2)       // Down twice by its repeat count: slot 3
      + record(vk_up, 72, 0, 0);                  // the keypad's 8, NumLock off: slot 2
  SaveDirectory saves;
  const auto before = saves.all_bytes();
  TmuxSession session(
      {"wine", VARNHOL_CONSOLE_KEYS, "1500", records, varnhol_binary(), windows_path(saves.path())},
      under_wine());
  const PaneCapture screen = session.wait_for(
      [](const PaneCapture& pane) { return pointer_on(pane, 2); }, "the pointer on slot 2");
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(2)));
  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(saves.all_bytes(), before);
}

// The save directory is the whole text after the program's name: a folder with a blank in its
// name is typed without quotes, as under DOS. The program's own name may be quoted, when it stands
// in a folder with a blank (Wine then quotes it on the command line).
TEST(WindowsProgram, TheWholeCommandLineTextIsTheSaveDirectory) {
  for (const bool program_in_folder_with_blank : {false, true}) {
    SCOPED_TRACE(program_in_folder_with_blank ? "quoted program name" : "plain program name");
    testing::TemporaryDirectory directory;
    const std::string folder = directory.path() + "/my civ";
    std::filesystem::create_directory(folder);
    demo::write_demo_saves(folder);
    std::string binary = varnhol_binary();
    if (program_in_folder_with_blank) {
      std::filesystem::create_directory(directory.path() + "/my programs");
      binary = directory.path() + "/my programs/varnhol.exe";
      std::filesystem::copy_file(varnhol_binary(), binary);
    }
    const std::string typed = windows_path(folder + "/");
    const auto blank = typed.find(' ');
    TmuxSession session({"wine", binary, typed.substr(0, blank), typed.substr(blank + 1)},
                        under_wine());
    const PaneCapture screen = session.wait_for_text(overview_hint);
    EXPECT_EQ(screen.text(), joined(demo_overview_rows(0)));
    // No slot file was made from a part of the text.
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      entries.push_back(entry.path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries,
              (std::vector<std::string>{"CIVIL0.SVE", "CIVIL1.SVE", "CIVIL2.SVE", "CIVIL3.SVE"}));
    EXPECT_FALSE(testing::file_exists(directory.path() + "/myCIVIL0.SVE"));
  }
}

// The names in a folder, sorted.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The program started through CreateProcessW with exactly `line` as its command line, as cmd
// starts it from what a user typed.
TmuxSession started_with_command_line(const std::string& line, SessionOptions options = {}) {
  options = under_wine(std::move(options));
  options.environment.emplace_back("VARNHOL_COMMAND_LINE", line);
  return TmuxSession({"wine", VARNHOL_WINDOWS_STARTER, windows_path(varnhol_binary())}, options);
}

// The folder as a Windows user types or pastes it: without its backslash, with blanks after it,
// in the quotes of Explorer's "Copy as path", in forward slashes. Each is the folder itself: its
// saves are shown and no slot file is made beside it or with a blank in its name.
TEST(WindowsProgram, TheFolderAsAWindowsUserTypesIt) {
  testing::TemporaryDirectory top;
  const std::string folder = top.path() + "/my saves/civ";
  std::filesystem::create_directories(folder);
  demo::write_demo_saves(folder);
  const std::string path = windows_path(folder);  // Z:\...\MY SAVES\CIV
  std::string slashed = "Z:" + folder;
  struct Case {
    const char* what;
    std::string line;
  };
  const Case cases[] = {
      {"quoted, with its backslash", "varnhol \"" + path + "\\\""},
      {"quoted, without it", "varnhol \"" + path + "\""},
      {"quoted, then blanks", "varnhol   \"" + path + "\\\"  "},
      {"unquoted, blanks after it", "varnhol " + path + "   "},
      {"with its backslash, a blank after it", "varnhol " + path + "\\ "},
      {"forward slashes", "varnhol " + slashed},
      // A batch file or a shortcut may end the line with a tab.
      {"a tab after it", "varnhol " + path + "\t"},
      {"quoted, then a tab and a blank", "varnhol \"" + path + "\\\"\t "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxSession session = started_with_command_line(c.line);
    EXPECT_EQ(session.wait_for_text(overview_hint).text(), joined(demo_overview_rows(0)));
    session.send_keys({"q"});
    EXPECT_EQ(session.wait_for_exit(), 0);
    EXPECT_EQ(entries_of(top.path()), std::vector<std::string>{"my saves"});
    EXPECT_EQ(entries_of(top.path() + "/my saves"), std::vector<std::string>{"civ"});
    EXPECT_EQ(entries_of(folder),
              (std::vector<std::string>{"CIVIL0.SVE", "CIVIL1.SVE", "CIVIL2.SVE", "CIVIL3.SVE"}));
  }
}

// The line commands take the folder as the screens do: a tab after it is dropped. A lone tab is
// a save directory, as it always was, and, finding no slot file, is said to be no folder; the
// tabs Windows puts between the program's name and the rest are no part of it.
TEST(WindowsProgram, ATabAfterTheFolderIsDroppedAndALoneTabIsNoFolder) {
  SaveDirectory saves;
  const std::string path = windows_path(saves.path());
  testing::TemporaryDirectory start;
  struct Case {
    std::string line;
    int status;
    std::string shown;
  };
  const Case cases[] = {
      {"varnhol --list " + path + "\t", 0, "CIVIL3.SVE"},  // the pane shows tabs as blanks
      {"varnhol --set 0 difficulty=lord " + path + "\t", 0, "slot 0 difficulty: already Lord"},
      {"varnhol -- \t", 1, "varnhol: Path not found: \\t"},
      {"varnhol\t\t", 0, "You have not told Varnhol where your"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SessionOptions options = wide_pane();
    options.working_directory = start.path();
    TmuxSession session = started_with_command_line(c.line, options);
    EXPECT_EQ(session.wait_for_exit(), c.status);
    session.wait_for_text(c.shown);
    EXPECT_TRUE(std::filesystem::is_empty(start.path()));
  }
}

// A colon after the folder would name an alternate data stream of it; a quote left over can be
// part of no name. Both are refused before anything is touched.
TEST(WindowsProgram, ANameNoFolderCanHaveIsRefused) {
  testing::TemporaryDirectory top;
  const std::string folder = top.path() + "/civ";
  std::filesystem::create_directory(folder);
  const std::string path = windows_path(folder);
  struct Case {
    std::string typed;
    std::string named;  // in the message
  };
  const Case cases[] = {
      {path + ":", path + ":"},
      {"\"" + path + ":\" ", path + ":"},
      {path + ":SAVES", path + ":SAVES"},
      {"\"" + path + "\\", "\"" + path + "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TmuxSession session = started_with_command_line("varnhol " + c.typed, wide_pane());
    EXPECT_EQ(session.wait_for_exit(), 1);
    const PaneCapture screen = session.wait_for_text("varnhol: Path not found: ");
    EXPECT_TRUE(screen.contains("varnhol: Path not found: " + c.named + " (Invalid name)"))
        << screen.text();
    EXPECT_EQ(entries_of(top.path()), std::vector<std::string>{"civ"});
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
}

// A save the file system will not let anyone write (no write permission, which Wine shows as the
// read-only attribute) is read, and the edit ends the program with the message, nothing written.
TEST(WindowsProgram, AReadOnlySaveIsShownAndItsWriteRefused) {
  SaveDirectory saves;
  ::chmod(saves.slot_path(0).c_str(), 0444);
  const auto before = saves.all_bytes();
  TmuxSession session(program({windows_path(saves.path())}), under_wine());
  EXPECT_EQ(session.wait_for_text(overview_hint).text(), joined(demo_overview_rows(0)));
  session.send_keys({"Enter", "Enter", "Down", "Enter"});
  EXPECT_EQ(session.wait_for_exit(), 1);
  const PaneCapture screen = session.wait_for_text("varnhol: Path/File access error: ");
  EXPECT_TRUE(screen.contains(windows_path(saves.path()) + "CIVIL0.SVE")) << screen.text();
  EXPECT_EQ(saves.all_bytes(), before);
  expect_console_restored(session);
}

// A message names the folder as typed, letters beyond ASCII included, on a console whose own
// code page has other bytes for them.
// "Á" and "Ё" end in bytes that code page 1252 has no character for.
TEST(WindowsProgram, AMessageShowsThePathAsTyped) {
  for (const std::string letters : {"é", "ÁЁ"}) {
    SCOPED_TRACE(letters);
    testing::TemporaryDirectory directory;
    const std::string typed = windows_path(directory.path() + "/missing") + letters + "\\";
    TmuxSession session(program({typed}), under_wine());
    EXPECT_EQ(session.wait_for_exit(), 1);
    const PaneCapture screen = session.wait_for_text("varnhol: Path not found: ");
    // A folder that is not there is said as typed, before any slot file is opened.
    EXPECT_TRUE(screen.contains("varnhol: Path not found: " + typed)) << screen.text();
    EXPECT_FALSE(screen.contains("CIVIL0.SVE")) << screen.text();
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
  }
}

// The line commands need no console: redirected, their text is UTF-8 with CR LF line ends, the
// listing the same as the Linux program's; on the console it is the console's own text. An option
// word with a blank is one word as the C runtime splits it.
TEST(WindowsProgram, LineCommandsWriteUtf8WithCrLfRedirectedAndTextOnTheConsole) {
  SaveDirectory saves;
  const std::string folder = windows_path(saves.path());
  testing::TemporaryDirectory output;
  SessionOptions redirected = under_wine();
  redirected.standard_output = output.path() + "/list.txt";
  {
    TmuxSession session(program({"--list", folder}), redirected);
    EXPECT_EQ(session.wait_for_exit(), 0);
  }
  const auto listed = read_text_file(redirected.standard_output);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->starts_with(
      "slot\tfile\tdifficulty\tleader\tcivilization\ttreasury\tdiscovering\r\n0\tCIVIL0.SVE\t"))
      << *listed;
  EXPECT_NE(listed->find("\tM\xC3\xA9n\xC3\xA9lik\tZulus\t500\tNOT DISCOVERING ANYTHING\r\n"),
            std::string::npos)
      << *listed;
  EXPECT_EQ(std::count(listed->begin(), listed->end(), '\n'), 5);
  EXPECT_EQ(std::count(listed->begin(), listed->end(), '\r'), 5);

  TmuxSession console(program({"--list", folder}), under_wine());
  EXPECT_EQ(console.wait_for_exit(), 0);
  console.wait_for_text("M\xC3\xA9n\xC3\xA9lik");

  TmuxSession set(program({"--set", "1", "discovery=Bronze Working", folder}), under_wine());
  EXPECT_EQ(set.wait_for_exit(), 0);
  set.wait_for_text("slot 1 discovery: ");
  EXPECT_EQ(saves.bytes(1).at(14), 17);  // Bronze Working
}

// The listing names each slot file as its folder holds it, as on Linux, though Windows finds
// civil1.sve at CIVIL1.SVE.
TEST(WindowsProgram, TheListingShowsTheNameAsStored) {
  SaveDirectory saves;
  std::filesystem::rename(saves.path() + "/CIVIL1.SVE", saves.path() + "/civil1.sve");
  std::filesystem::rename(saves.path() + "/CIVIL3.SVE", saves.path() + "/Civil3.Sve");
  testing::TemporaryDirectory output;
  SessionOptions redirected = under_wine();
  redirected.standard_output = output.path() + "/list.txt";
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "tab-separated");
    std::vector<std::string> words{"--list"};
    if (json) words.push_back("--json");
    words.push_back(windows_path(saves.path()));
    {
      TmuxSession session(program(words), redirected);
      EXPECT_EQ(session.wait_for_exit(), 0);
    }
    const auto listed = read_text_file(redirected.standard_output);
    ASSERT_TRUE(listed);
    for (const std::string name : {"CIVIL0.SVE", "civil1.sve", "CIVIL2.SVE", "Civil3.Sve"}) {
      const std::string shown = json ? "\"file\": \"" + name + "\"" : "\t" + name + "\t";
      EXPECT_NE(listed->find(shown), std::string::npos) << name << " in " << *listed;
    }
  }
}

// The ids of the processes whose command line holds `text`.
std::vector<int> processes_with(const std::string& text) {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    const auto command = read_text_file(entry.path().string() + "/cmdline");
    if (command && command->find(text) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// When its terminal goes, the console goes, and the program with it: nothing of it keeps running.
TEST(WindowsProgram, ClosingTheTerminalEndsTheProgram) {
  for (const bool ignore_hangup : {false, true}) {
    SCOPED_TRACE(ignore_hangup ? "hang-up ignored" : "hang-up by default");
    SaveDirectory saves;
    SessionOptions options = under_wine();
    options.ignore_hangup = ignore_hangup;
    const std::string typed = windows_path(saves.path());
    TmuxSession session(program({typed}), options);
    session.wait_for_text(overview_hint);
    ASSERT_FALSE(processes_with(typed).empty());
    session.kill_pane();
    const auto start = std::chrono::steady_clock::now();
    while (!processes_with(typed).empty() && std::chrono::steady_clock::now() - start < 10s) {
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(processes_with(typed).empty()) << "the program outlived its terminal";
  }
}

}  // namespace
}  // namespace varnhol::e2e
