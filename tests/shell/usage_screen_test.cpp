#include "shell/usage_screen.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "processes.hpp"
#include "shell/command_line.hpp"
#include "shell/line_interface.hpp"
#include "slot_files.hpp"

namespace varnhol {
namespace {

// The program's output: the twelve lines of the usage screen, each ended by a line break.
std::string expected_text() {
  std::string text;
  for (const auto line : usage_lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// Twelve lines that a DOS window or any terminal shows whole: plain ASCII, none wider than 80
// columns, each backslash one character, the last line blank.
TEST(UsageScreen, TwelvePlainLinesThatFitTheScreen) {
  ASSERT_EQ(usage_lines.size(), 12u);
  for (std::size_t i = 0; i < usage_lines.size(); ++i) {
    EXPECT_LE(usage_lines[i].size(), 80u) << "line " << i + 1;
    for (const char c : usage_lines[i]) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "line " << i + 1 << " holds byte " << int{c};
    }
  }
  EXPECT_EQ(usage_lines[7], "C:\\>varnhol c:\\mps\\civ\\");
  EXPECT_EQ(usage_lines[7].size(), 23u);  // each backslash is one character
  EXPECT_EQ(usage_lines[11], "");
}

using testing::Stream;

// The real program with standard input and output each from /dev/null, a pipe, a
// pseudo-terminal or /dev/full; standard error always to a pipe. The program runs in `directory`
// when one is given. Nothing when no pseudo-terminal could be had.
std::optional<testing::ChildOutcome> run_varnhol(const std::vector<std::string>& arguments,
                                                 Stream in, Stream out, const char* term = nullptr,
                                                 const std::string& directory = {}) {
  testing::ChildRun run;
  run.arguments = {VARNHOL_BINARY};
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  run.in = in;
  run.out = out;
  if (term != nullptr) run.environment = {{"TERM", term}};
  run.directory = directory;
  return testing::run_child(run);
}

// The usage screen's lines, then the help's.
std::string help_text() {
  std::string text = expected_text();
  for (const std::string& line : help_lines()) text += line + '\n';
  return text;
}

// An empty command line prints the twelve lines alone; a help request goes on with the help.
TEST(UsageScreenProgram, EmptyCommandLinesAndHelpRequestsPrintTheirLinesPlainly) {
  const std::vector<std::vector<std::string>> command_lines{
      {}, {""}, {"   "}, {" ", " "}, {"-h"}, {"--HELP"}, {"/?"}, {"  ", "--help"},
  };
  for (const auto& arguments : command_lines) {
    std::string shown;
    bool help = false;
    for (const auto& argument : arguments) {
      shown += "[" + argument + "]";
      help = help || argument.find_first_not_of(' ') != std::string::npos;
    }
    SCOPED_TRACE("arguments " + shown);
    const auto outcome = run_varnhol(arguments, Stream::Null, Stream::Pipe);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->exit_code, 0);
    EXPECT_EQ(outcome->out, help ? help_text() : expected_text());
    EXPECT_EQ(outcome->out.find('\x1b'), std::string::npos);
    EXPECT_EQ(outcome->err, "");
  }
}

// The help fits any terminal and names only options the program takes, all of them among them;
// and it says where the manual page is.
TEST(Help, NamesEveryOptionInLinesThatFit) {
  const std::vector<std::string> lines = help_lines();
  std::set<std::string> named;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 80u) << line;
    for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      while (!word.empty() && (word.back() == ',' || word.back() == ':')) word.pop_back();
      if (word == "/?" ||
          (word.size() > 1 && word[0] == '-' && word.find('=') == std::string::npos &&
           word.find_first_of("()") == std::string::npos)) {
        named.insert(word);
      }
    }
  }
  for (const std::string& option : named) {
    SCOPED_TRACE(option);
    const CommandWords words = CommandWords::of_arguments({option});
    EXPECT_TRUE(is_line_command(words) ||
                read_command_line(option).request != Request::UnknownOption);
  }
  EXPECT_EQ(named, (std::set<std::string>{"--", "--help", "--json", "--list", "--set", "--version",
                                          "-V", "-h", "/?"}));
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  EXPECT_NE(text.find("man varnhol"), std::string::npos);
  // Each screen's line, with its end rule: the discovery change alone goes round.
  EXPECT_NE(text.find("Discovery change         67 technologies, wraps round"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Slot overview            4 slots, stops at the ends"), std::string::npos)
      << text;
}

// Every field of --set from the table of edits, the treasury with its range and the loop that
// sets every slot's, the not-discovering value and how to see a field's values.
TEST(Help, NamesEveryFieldOfTheLineCommands) {
  std::string text;
  for (const std::string& line : help_lines()) text += line + "\n";
  for (const char* said :
       {"FIELD difficulty, race, discovery or treasury,\n",
        "treasury=0 to 32767, set by the command line alone", "varnhol --set $s treasury=30000",
        "discovery=-1 or none", "FIELD= lists them all"}) {
    EXPECT_NE(text.find(said), std::string::npos) << said;
  }
}

// `varnhol > /dev/full`: the lines never arrive, and the exit code says so.
TEST(UsageScreenProgram, AnUnwritableOutputIsNoSuccess) {
  const auto outcome = run_varnhol({}, Stream::Null, Stream::Full);
  ASSERT_TRUE(outcome);
  EXPECT_NE(outcome->exit_code, 0);
}

TEST(UsageScreenProgram, OnATerminalAnEmptyCommandLineClearsTheScreenFirstKeepingTheScrollback) {
  struct Case {
    const char* term;
    std::string clear;  // the terminal's terminfo clear, without its padding
  };
  const Case cases[] = {
      {"xterm", "\x1b[H\x1b[2J"},
      {"vt100", "\x1b[H\x1b[J"},  // "\E[H\E[J$<50>": the delay is no text to show
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const auto outcome = run_varnhol({}, Stream::Null, Stream::Terminal, c.term);
    if (!outcome) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(outcome->exit_code, 0);
    EXPECT_EQ(outcome->err, "");
    ASSERT_EQ(outcome->out.substr(0, c.clear.size()), c.clear);
    EXPECT_EQ(outcome->out.find("\x1b[3J"), std::string::npos) << "the scrollback was wiped";
    std::string lines = outcome->out.substr(c.clear.size());
    std::erase(lines, '\r');  // the terminal's own line ends
    EXPECT_EQ(lines, expected_text());
  }
}

// A help request is answered below the shell's prompt, as every tool's help is: no clear.
TEST(UsageScreenProgram, OnATerminalAHelpRequestLeavesTheScreenAsItIs) {
  for (const char* request : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(request);
    const auto outcome = run_varnhol({request}, Stream::Null, Stream::Terminal, "xterm");
    if (!outcome) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(outcome->exit_code, 0);
    EXPECT_EQ(outcome->err, "");
    std::string lines = outcome->out;
    std::erase(lines, '\r');
    EXPECT_EQ(lines, help_text());  // no escape sequence before the lines
  }
}

TEST(OptionsProgram, VersionPrintsTheNameAndVersion) {
  for (const char* request : {"--version", "-V"}) {
    SCOPED_TRACE(request);
    const auto outcome = run_varnhol({request}, Stream::Null, Stream::Pipe);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->exit_code, 0);
    EXPECT_EQ(outcome->out, "varnhol " VARNHOL_VERSION "\n");
    EXPECT_EQ(outcome->err, "");
  }
  const auto unwritten = run_varnhol({"--version"}, Stream::Null, Stream::Full);
  ASSERT_TRUE(unwritten);
  EXPECT_NE(unwritten->exit_code, 0);
}

// Refused before anything else: even on a terminal, no slot file named after the option appears
// where the program was started.
TEST(OptionsProgram, AnUnknownOptionIsRefusedWithStatusTwoAndCreatesNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string named;
  };
  const Case cases[] = {
      {{"-x"}, "-x"},       {{"--lists"}, "--lists"},
      {{"-help"}, "-help"}, {{"--versions", "saves/"}, "--versions"},
      {{"  -q"}, "-q"},     {{"-\033]0;owned\a"}, "-\\033]0;owned\\a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    testing::TemporaryDirectory directory;
    const auto outcome =
        run_varnhol(c.arguments, Stream::Terminal, Stream::Terminal, "xterm", directory.path());
    if (!outcome) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(outcome->exit_code, 2);
    EXPECT_EQ(outcome->err, "varnhol: unknown option: " + c.named +
                                "\nTry 'varnhol --help'; a save directory that starts with - "
                                "goes after --.\n");
    EXPECT_EQ(outcome->out, "");
    EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << "a slot file was created";
  }
}

// Standard error goes to a pipe or to the terminal; what the program writes to the terminal is
// only the message, and the terminal's modes are left as they were.
TEST(UsageScreenProgram, ASaveDirectoryWithoutATerminalIsRefusedAndTouchesNothing) {
  struct Case {
    const char* what;
    Stream in, out, err;
  };
  constexpr Case cases[] = {
      {"input /dev/null, output a pipe", Stream::Null, Stream::Pipe, Stream::Pipe},
      {"input a terminal, output a pipe", Stream::Terminal, Stream::Pipe, Stream::Pipe},
      {"input /dev/null, output a terminal", Stream::Null, Stream::Terminal, Stream::Pipe},
      {"input /dev/null, output and errors a terminal", Stream::Null, Stream::Terminal,
       Stream::Terminal},
      {"input a terminal, output a file, errors the terminal", Stream::Terminal, Stream::File,
       Stream::Terminal},
  };
  const std::string message = "varnhol: standard input and output must be a terminal\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TemporaryDirectory directory;  // empty: any slot file access would create a file
    testing::TemporaryDirectory output;
    testing::ChildRun run;
    run.arguments = {VARNHOL_BINARY, directory.save_directory()};
    run.in = c.in;
    run.out = c.out;
    run.err = c.err;
    run.out_file = output.path() + "/out.txt";
    run.environment = {{"TERM", "xterm"}};
    const auto outcome = testing::run_child(run);
    if (!outcome) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(outcome->exit_code, 1);
    std::string on_terminal = outcome->terminal;
    std::erase(on_terminal, '\r');  // the terminal's own line ends
    EXPECT_EQ(c.err == Stream::Terminal ? on_terminal : outcome->err, message);
    if (c.err == Stream::Pipe) {
      EXPECT_EQ(on_terminal, "");
    }
    EXPECT_EQ(
        c.out == Stream::File ? testing::read_text_file(run.out_file).value_or("?") : outcome->out,
        c.out == Stream::Terminal && c.err == Stream::Terminal ? outcome->terminal : "");
    EXPECT_TRUE(outcome->modes_kept) << "the terminal's modes were changed";
    EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << "a slot file was created";
  }
}

}  // namespace
}  // namespace varnhol
