#include "shell/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnhol {
namespace {

std::string joined(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "varnhol");
  return command_line_text(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, ArgumentsAreJoinedWithSingleBlanks) {
  EXPECT_EQ(joined({}), "");
  EXPECT_EQ(joined({"/home/me/civ/"}), "/home/me/civ/");
  // A path the shell split at its blank comes back together.
  EXPECT_EQ(joined({"/home/me/my", "civ/"}), "/home/me/my civ/");
  // Blanks inside one argument are kept as they are, and an empty argument still adds its blank.
  EXPECT_EQ(joined({"a  b", "c"}), "a  b c");
  EXPECT_EQ(joined({"", "/civ/"}), " /civ/");
  EXPECT_EQ(joined({"/civ/", ""}), "/civ/ ");
  EXPECT_EQ(joined({" ", " "}), "   ");
}

struct CommandLineCase {
  const char* what;
  std::string command_line;
  Request request;
  std::string text;  // the save directory, or the unknown option
};

constexpr auto usage = Request::UsageScreen;
constexpr auto help = Request::Help;
constexpr auto version = Request::Version;
constexpr auto unknown = Request::UnknownOption;
constexpr auto directory = Request::SaveDirectory;

const CommandLineCase command_line_cases[] = {
    {"nothing", "", usage, ""},
    {"one blank", " ", usage, ""},
    {"only blanks", "     ", usage, ""},
    {"leading blanks dropped", "   /home/me/civ/", directory, "/home/me/civ/"},
    {"letters keep their case", "   c:\\mps\\civ\\", directory, "c:\\mps\\civ\\"},
    {"mixed case path", "/home/Me/DOSBox/Civ/", directory, "/home/Me/DOSBox/Civ/"},
    {"letters beyond a to z unchanged", "/home/\xC3\xA9t\xC3\xA9/civ/", directory,
     "/home/\xC3\xA9t\xC3\xA9/civ/"},
    {"a tab is a directory", "\t", directory, "\t"},
    {"blank then tab", " \t", directory, "\t"},
    {"a leading tab is not dropped", "\t/home/me/civ/", directory, "\t/home/me/civ/"},
    {"no final separator", "/home/me/civ", directory, "/home/me/civ"},
    {"trailing blank kept", "/home/me/civ/ ", directory, "/home/me/civ/ "},
    {"inner blanks kept", "/home/me/my  civ/", directory, "/home/me/my  civ/"},
    {"a dash inside is a path", "my-saves/-x", directory, "my-saves/-x"},
    {"/?/ is a path", "/?/", directory, "/?/"},
    {"/?x is a path", "/?x", directory, "/?x"},
    // Help requests, in any case, as the first word.
    {"help -h", "-h", help, ""},
    {"help -H", "-H", help, ""},
    {"help --help", "--help", help, ""},
    {"help --HELP", "--HELP", help, ""},
    {"help --Help", "--Help", help, ""},
    {"help /?", "/?", help, ""},
    {"help after leading blanks", "  --help", help, ""},
    {"help before more words", "--help me", help, ""},
    // The version.
    {"version --version", "--version", version, ""},
    {"version -V", "-V", version, ""},
    {"version -v", "-v", version, ""},
    {"version --VERSION", "--VERSION", version, ""},
    {"version after leading blanks", "   -V", version, ""},
    // Anything else that starts with - is refused, and named as typed.
    {"unknown -x", "-x", unknown, "-x"},
    {"unknown --list", "--list", unknown, "--list"},
    {"unknown -help", "-help", unknown, "-help"},
    {"unknown --h", "--h", unknown, "--h"},
    {"unknown -hx", "-hx", unknown, "-hx"},
    {"unknown --versions", "--versions", unknown, "--versions"},
    {"unknown lone dash", "-", unknown, "-"},
    {"unknown ---", "---", unknown, "---"},
    {"unknown --/saves/", "--/saves/", unknown, "--/saves/"},
    {"only the first word is named", "-x /home/me/civ/", unknown, "-x"},
    {"unknown after leading blanks", "  -x", unknown, "-x"},
    // -- ends the options: the rest is the save directory as ever.
    {"-- then a dash path", "-- -saves/", directory, "-saves/"},
    {"-- then a help word", "-- --help", directory, "--help"},
    {"-- then /?", "-- /?", directory, "/?"},
    {"-- then --", "-- --", directory, "--"},
    {"-- then blanks dropped", "--    /civ/ ", directory, "/civ/ "},
    {"-- alone", "--", usage, ""},
    {"-- then only blanks", "--   ", usage, ""},
};

TEST(CommandLine, RequestsAndSaveDirectories) {
  for (const auto& c : command_line_cases) {
    SCOPED_TRACE(c.what);
    const CommandLine read = read_command_line(c.command_line);
    EXPECT_EQ(read.request, c.request);
    EXPECT_EQ(read.text, c.text);
  }
}

TEST(CommandLine, ArgumentsThroughToTheRequest) {
  struct Case {
    std::vector<const char*> arguments;
    Request request;
    std::string text;
  };
  const Case cases[] = {
      {{}, usage, ""},
      {{"", " "}, usage, ""},
      {{"-h"}, help, ""},
      {{"/?"}, help, ""},
      {{"", "~/Civ/"}, directory, "~/Civ/"},
      {{"~/my", "civ"}, directory, "~/my civ"},
      {{"--", "-my", "saves/"}, directory, "-my saves/"},
      {{"--", ""}, usage, ""},
      {{"-x", "~/Civ/"}, unknown, "-x"},
  };
  for (const auto& c : cases) {
    const CommandLine read = read_command_line(joined(c.arguments));
    EXPECT_EQ(read.request, c.request) << joined(c.arguments);
    EXPECT_EQ(read.text, c.text) << joined(c.arguments);
  }
}

}  // namespace
}  // namespace varnhol
