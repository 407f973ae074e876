#include "shell/command_line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "overview_pictures.hpp"
#include "slot_files.hpp"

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

struct Outcome {
  Request request;
  std::string text;  // the save directory, the unknown option or the refused folder
};

constexpr auto usage = Request::UsageScreen;
constexpr auto help = Request::Help;
constexpr auto version = Request::Version;
constexpr auto unknown = Request::UnknownOption;
constexpr auto directory = Request::SaveDirectory;
constexpr auto invalid = Request::InvalidSaveDirectory;
constexpr auto no_such = Request::NoSuchFolder;

struct CommandLineCase {
  const char* what;
  std::string command_line;
  Outcome posix;
  std::optional<Outcome> windows = std::nullopt;  // where Windows reads it otherwise
};

// The folders that exist for the table, on each system. Each is asked for without its separator;
// a test that asks for anything else (a bare drive, a refused name) finds a folder too, so that
// asking shows in the result.
const std::set<std::string> posix_folders{
    "/home/me/civ",       ".", "..", "saves", "-saves", "/home/me/my civ", "/home/me/a:b",
    "/home/me/gone-empty"};
const std::set<std::string> windows_folders{"C:\\DOSBox\\CIV",
                                            "C:/DOSBox/CIV",
                                            "C:",
                                            "c:",
                                            "C:DOSBox",
                                            "C:\\My Saves\\CIV",
                                            ".",
                                            "..",
                                            "saves",
                                            "/home/me/civ",
                                            "\\\\?\\C:\\DOSBox\\CIV",
                                            "\\\\server\\share",
                                            "C:\\saves:",
                                            "C:\\saves",
                                            "C:\\My Saves\\CIV\\\"",
                                            "/home/me/gone-empty"};

// Only a text with "gone" in it finds no slot file.
FolderRules rules_of(PathStyle style) {
  const std::set<std::string>& folders =
      style == PathStyle::Posix ? posix_folders : windows_folders;
  const std::string separators = style == PathStyle::Posix ? "/" : "/\\";
  return {style,
          [&folders, separators](std::string path) {
            // The system finds a folder with its separator too.
            if (path.size() > 1 && separators.find(path.back()) != std::string::npos) {
              path.pop_back();
            }
            return folders.contains(path);
          },
          [](const std::string& path) { return path.find("gone") == std::string::npos; }};
}

const CommandLineCase command_line_cases[] = {
    {"nothing", "", {usage, ""}},
    {"one blank", " ", {usage, ""}},
    {"only blanks", "     ", {usage, ""}},
    {"leading blanks dropped", "   /home/me/old/", {directory, "/home/me/old/"}},
    {"letters keep their case", "   c:\\mps\\civ\\", {directory, "c:\\mps\\civ\\"}},
    {"mixed case path", "/home/Me/DOSBox/Civ/", {directory, "/home/Me/DOSBox/Civ/"}},
    {"letters beyond a to z unchanged",
     "/home/\xC3\xA9t\xC3\xA9/civ/",
     {directory, "/home/\xC3\xA9t\xC3\xA9/civ/"}},
    // A tab is no blank: it is never dropped, and a lone tab is a save directory.
    {"a tab is a directory", "\t", {directory, "\t"}},
    {"blank then tab", " \t", {directory, "\t"}},
    {"tab then blank", "\t ", {directory, "\t "}, Outcome{directory, "\t"}},
    {"a leading tab is not dropped", "\t/home/me/civ/", {directory, "\t/home/me/civ/"}},
    {"two tabs are a directory", "\t\t ", {directory, "\t\t "}, Outcome{directory, "\t\t"}},
    // A tab at the end: part of a POSIX name; dropped as blanks are on Windows.
    {"a tab after a folder",
     "C:\\DOSBox\\CIV\t",
     {directory, "C:\\DOSBox\\CIV\t"},
     Outcome{directory, "C:\\DOSBox\\CIV\\"}},
    {"tabs and blanks after a folder's backslash",
     "C:\\DOSBox\\CIV\\ \t \t",
     {directory, "C:\\DOSBox\\CIV\\ \t \t"},
     Outcome{directory, "C:\\DOSBox\\CIV\\"}},
    {"a tab after the quotes",
     "\"C:\\My Saves\\CIV\"\t",
     {directory, "\"C:\\My Saves\\CIV\"\t"},
     Outcome{directory, "C:\\My Saves\\CIV\\"}},
    {"a tab inside the quotes",
     "\"C:\\My Saves\\CIV\t\"",
     {directory, "\"C:\\My Saves\\CIV\t\""},
     Outcome{directory, "C:\\My Saves\\CIV\\"}},
    {"a tab inside a name stays", "/home/me/a\tb", {directory, "/home/me/a\tb"}},
    {"help with a tab after it", "--help\t", {unknown, "--help\t"}, Outcome{help, ""}},
    {"-- then a lone tab", "-- \t", {directory, "\t"}},
    {"inner blanks kept", "/home/me/my  civ/", {directory, "/home/me/my  civ/"}},
    {"a dash inside is a path", "my-saves/-x", {directory, "my-saves/-x"}},
    {"/?/ is a path", "/?/", {directory, "/?/"}},
    {"/?x is a path", "/?x", {directory, "/?x"}},
    // An existing folder without its final separator is that folder.
    {"a folder gets its separator",
     "/home/me/civ",
     {directory, "/home/me/civ/"},
     Outcome{directory, "/home/me/civ\\"}},
    {"a folder with its separator stays", "/home/me/civ/", {directory, "/home/me/civ/"}},
    {"the current folder", ".", {directory, "./"}, Outcome{directory, ".\\"}},
    {"the folder above", "..", {directory, "../"}, Outcome{directory, "..\\"}},
    {"a relative folder", "  saves", {directory, "saves/"}, Outcome{directory, "saves\\"}},
    {"a folder with a blank",
     "/home/me/my civ",
     {directory, "/home/me/my civ/"},
     Outcome{directory, "/home/me/my civ"}},
    // Anything else stays the raw prefix of the slot file names, where it finds a slot file.
    {"a prefix inside a folder", "/home/me/civ/old", {directory, "/home/me/civ/old"}},
    // A folder that is not there, and a prefix that finds no slot file, are said as read.
    {"no such folder", "/home/me/gone", {no_such, "/home/me/gone"}},
    {"no such folder with its separator", "  /home/me/gone/", {no_such, "/home/me/gone/"}},
    {"a blank after a folder's name",
     "/home/me/gone ",
     {no_such, "/home/me/gone "},
     Outcome{no_such, "/home/me/gone"}},
    // A folder without saves is that folder, with or without its separator.
    {"a folder without saves",
     "/home/me/gone-empty",
     {directory, "/home/me/gone-empty/"},
     Outcome{directory, "/home/me/gone-empty\\"}},
    {"a folder without saves, with its separator",
     "/home/me/gone-empty/",
     {directory, "/home/me/gone-empty/"}},
    // Blanks at the end: part of a POSIX name; typed after the folder on Windows.
    {"trailing blank after the separator",
     "/home/me/civ/ ",
     {directory, "/home/me/civ/ "},
     Outcome{directory, "/home/me/civ/"}},
    {"trailing blanks before the separator",
     "/home/me/civ   ",
     {directory, "/home/me/civ   "},
     Outcome{directory, "/home/me/civ\\"}},
    // Windows folders: either separator ends one, and "\" is added.
    {"a Windows folder",
     "C:\\DOSBox\\CIV",
     {directory, "C:\\DOSBox\\CIV"},
     Outcome{directory, "C:\\DOSBox\\CIV\\"}},
    {"a Windows folder with its backslash", "C:\\DOSBox\\CIV\\", {directory, "C:\\DOSBox\\CIV\\"}},
    {"a Windows folder in slashes",
     "C:/DOSBox/CIV",
     {directory, "C:/DOSBox/CIV"},
     Outcome{directory, "C:/DOSBox/CIV\\"}},
    {"a Windows folder ending in a slash", "C:/DOSBox/CIV/", {directory, "C:/DOSBox/CIV/"}},
    {"a long path's form",
     "\\\\?\\C:\\DOSBox\\CIV",
     {directory, "\\\\?\\C:\\DOSBox\\CIV"},
     Outcome{directory, "\\\\?\\C:\\DOSBox\\CIV\\"}},
    {"a network share",
     "\\\\server\\share",
     {directory, "\\\\server\\share"},
     Outcome{directory, "\\\\server\\share\\"}},
    {"a folder on the drive's current folder",
     "C:DOSBox",
     {directory, "C:DOSBox"},
     Outcome{directory, "C:DOSBox\\"}},
    // A bare drive names the current folder of that drive; a separator would make it the root.
    {"a bare drive", "C:", {directory, "C:"}},
    {"a bare drive in lower case", "c:", {directory, "c:"}},
    {"a bare drive with blanks after it", "C:  ", {directory, "C:  "}, Outcome{directory, "C:"}},
    // Quotes around the whole: not part of a Windows name. Blanks go first, then one pair of
    // quotes, then the blanks inside them.
    {"quoted with its backslash",
     "\"C:\\My Saves\\CIV\\\"",
     {directory, "\"C:\\My Saves\\CIV\\\""},
     Outcome{directory, "C:\\My Saves\\CIV\\"}},
    {"quoted without its backslash",
     "\"C:\\My Saves\\CIV\"",
     {directory, "\"C:\\My Saves\\CIV\""},
     Outcome{directory, "C:\\My Saves\\CIV\\"}},
    {"quoted, then blanks",
     "  \"C:\\My Saves\\CIV\"   ",
     {directory, "\"C:\\My Saves\\CIV\"   "},
     Outcome{directory, "C:\\My Saves\\CIV\\"}},
    {"blanks inside the quotes",
     "\"C:\\My Saves\\CIV  \"",
     {directory, "\"C:\\My Saves\\CIV  \""},
     Outcome{directory, "C:\\My Saves\\CIV\\"}},
    {"blanks inside the quotes at the start stay",
     "\" saves\"",
     {directory, "\" saves\""},
     Outcome{directory, " saves"}},
    {"a quoted bare drive", "\"C:\"", {directory, "\"C:\""}, Outcome{directory, "C:"}},
    {"only quotes", "\"\"", {directory, "\"\""}, Outcome{usage, ""}},
    {"only blanks in quotes", "\"   \" ", {directory, "\"   \" "}, Outcome{usage, ""}},
    {"a lone quote", "\"", {directory, "\""}, Outcome{invalid, "\""}},
    // A quote left inside, and a colon other than the drive letter's, are refused on Windows
    // before the file system is asked: the colon would hang the slot files on the folder as
    // alternate data streams.
    {"an opening quote only",
     "\"C:\\My Saves\\CIV\\",
     {directory, "\"C:\\My Saves\\CIV\\"},
     Outcome{invalid, "\"C:\\My Saves\\CIV\\"}},
    {"a closing quote only",
     "C:\\My Saves\\CIV\\\"",
     {directory, "C:\\My Saves\\CIV\\\""},
     Outcome{invalid, "C:\\My Saves\\CIV\\\""}},
    {"two pairs of quotes",
     "\"\"C:\\saves\\\"\"",
     {directory, "\"\"C:\\saves\\\"\""},
     Outcome{invalid, "\"C:\\saves\\\""}},
    {"a stream of the folder",
     "C:\\saves:",
     {directory, "C:\\saves:"},
     Outcome{invalid, "C:\\saves:"}},
    {"a named stream", "C:\\saves:x", {directory, "C:\\saves:x"}, Outcome{invalid, "C:\\saves:x"}},
    {"a stream, quoted",
     "\"C:\\saves:\" ",
     {directory, "\"C:\\saves:\" "},
     Outcome{invalid, "C:\\saves:"}},
    {"a stream of a relative folder", "saves:", {directory, "saves:"}, Outcome{invalid, "saves:"}},
    {"a colon in a POSIX name",
     "/home/me/a:b",
     {directory, "/home/me/a:b/"},
     Outcome{invalid, "/home/me/a:b"}},
    {"two drive colons", "C::", {directory, "C::"}, Outcome{invalid, "C::"}},
    {"a digit is no drive",
     "1:\\saves\\",
     {directory, "1:\\saves\\"},
     Outcome{invalid, "1:\\saves\\"}},
    {"a stream in a long path's form",
     "\\\\?\\C:\\saves:",
     {directory, "\\\\?\\C:\\saves:"},
     Outcome{invalid, "\\\\?\\C:\\saves:"}},
    // Help requests, in any case, as the first word.
    {"help -h", "-h", {help, ""}},
    {"help -H", "-H", {help, ""}},
    {"help --help", "--help", {help, ""}},
    {"help --HELP", "--HELP", {help, ""}},
    {"help --Help", "--Help", {help, ""}},
    {"help /?", "/?", {help, ""}},
    {"help after leading blanks", "  --help", {help, ""}},
    {"help before more words", "--help me", {help, ""}},
    // The version.
    {"version --version", "--version", {version, ""}},
    {"version -V", "-V", {version, ""}},
    {"version -v", "-v", {version, ""}},
    {"version --VERSION", "--VERSION", {version, ""}},
    {"version after leading blanks", "   -V", {version, ""}},
    // Anything else that starts with - is refused, and named as typed.
    {"unknown -x", "-x", {unknown, "-x"}},
    {"unknown --list", "--list", {unknown, "--list"}},
    {"unknown -help", "-help", {unknown, "-help"}},
    {"unknown --h", "--h", {unknown, "--h"}},
    {"unknown -hx", "-hx", {unknown, "-hx"}},
    {"unknown --versions", "--versions", {unknown, "--versions"}},
    {"unknown lone dash", "-", {unknown, "-"}},
    {"unknown ---", "---", {unknown, "---"}},
    {"unknown --/saves/", "--/saves/", {unknown, "--/saves/"}},
    {"only the first word is named", "-x /home/me/civ/", {unknown, "-x"}},
    {"unknown after leading blanks", "  -x", {unknown, "-x"}},
    {"a quoted option is an option", "\"-x\"", {directory, "\"-x\""}, Outcome{unknown, "-x"}},
    {"a quoted help request", "\"--help\" ", {directory, "\"--help\" "}, Outcome{help, ""}},
    {"quoted --", "\"--\"", {directory, "\"--\""}, Outcome{usage, ""}},
    {"-- then a quoted dash folder", "-- \"-x\"", {directory, "\"-x\""}, Outcome{directory, "-x"}},
    // -- ends the options: the rest is read as any save directory.
    {"-- then a dash path", "-- -saves/", {directory, "-saves/"}},
    {"-- then a dash folder", "-- -saves", {directory, "-saves/"}, Outcome{directory, "-saves"}},
    {"-- then a help word", "-- --help", {directory, "--help"}},
    {"-- then /?", "-- /?", {directory, "/?"}},
    {"-- then --", "-- --", {directory, "--"}},
    {"-- then blanks dropped", "--    /civ/ ", {directory, "/civ/ "}, Outcome{directory, "/civ/"}},
    {"-- then quotes",
     "-- \"C:\\My Saves\\CIV\"",
     {directory, "\"C:\\My Saves\\CIV\""},
     Outcome{directory, "C:\\My Saves\\CIV\\"}},
    {"-- alone", "--", {usage, ""}},
    {"-- then only blanks", "--   ", {usage, ""}},
};

TEST(CommandLine, RequestsAndSaveDirectoriesOnEachSystem) {
  for (const auto& c : command_line_cases) {
    for (const PathStyle style : {PathStyle::Posix, PathStyle::Windows}) {
      const bool windows = style == PathStyle::Windows;
      SCOPED_TRACE(std::string(c.what) + (windows ? " (Windows)" : " (POSIX)"));
      const Outcome& expected = windows && c.windows ? *c.windows : c.posix;
      const CommandLine read = read_command_line(c.command_line, rules_of(style));
      EXPECT_EQ(read.request, expected.request);
      EXPECT_EQ(read.text, expected.text);
    }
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
    const CommandLine read = read_command_line(joined(c.arguments), rules_of(PathStyle::Posix));
    EXPECT_EQ(read.request, c.request) << joined(c.arguments);
    EXPECT_EQ(read.text, c.text) << joined(c.arguments);
  }
}

// The system's own folder test and slot file search, on real files: only a folder that exists now
// gets the separator, a prefix is taken where it finds a slot file, in any letter case, and any
// other text is no folder. Nothing is created.
TEST(CommandLine, ThisSystemsFolderTestOnRealFiles) {
  testing::TemporaryDirectory folder;
  const std::string top = folder.path();
  std::filesystem::create_directory(top + "/civ");
  std::filesystem::create_directory(top + "/saves");
  demo::write_file(top + "/saves/oldCIVIL2.SVE", {1, 2, 3});
  demo::write_file(top + "/saves/oldercivil3.sve", {});
  std::filesystem::create_directory(top + "/saves/newerCIVIL0.SVE");  // not a file, but there
  demo::write_file(top + "/a file", {1, 2, 3});
  const std::string separator =
      this_systems_folder_rules().style == PathStyle::Windows ? "\\" : "/";
  struct Case {
    std::string typed;
    Request request;
    std::string text;
  };
  const Case cases[] = {
      {top + "/civ", directory, top + "/civ" + separator},
      {"  " + top + "/civ", directory, top + "/civ" + separator},
      {top + "/civ/", directory, top + "/civ/"},
      {top, directory, top + separator},
      {top + "/saves/old", directory, top + "/saves/old"},
      {top + "/saves/older", directory, top + "/saves/older"},
      {top + "/saves/newer", directory, top + "/saves/newer"},
      {top + "/saves/ol", no_such, top + "/saves/ol"},
      {top + "/a file", no_such, top + "/a file"},
      {top + "/gone", no_such, top + "/gone"},
      {top + "/gone/", no_such, top + "/gone/"},
      {top + "/gone/civ", no_such, top + "/gone/civ"},
      {top + "/a file/civ", no_such, top + "/a file/civ"},
      {top + "/a file/", no_such, top + "/a file/"},
  };
  for (const Case& c : cases) {
    const CommandLine read = read_command_line(c.typed);
    EXPECT_EQ(read.request, c.request) << c.typed;
    EXPECT_EQ(read.text, c.text) << c.typed;
  }
  EXPECT_TRUE(std::filesystem::is_empty(top + "/civ")) << "the test creates nothing";
  EXPECT_EQ(testing::listing(top), (std::vector<std::string>{"a file", "civ", "saves"}));
  EXPECT_EQ(testing::listing(top + "/saves"),
            (std::vector<std::string>{"newerCIVIL0.SVE", "oldCIVIL2.SVE", "oldercivil3.sve"}));
}

TEST(CommandLine, ALinkToAFolderIsThatFolder) {
  testing::TemporaryDirectory folder;
  std::filesystem::create_directory(folder.path() + "/civ");
  std::error_code error;
  std::filesystem::create_directory_symlink(folder.path() + "/civ", folder.path() + "/link", error);
  if (error) GTEST_SKIP() << "no link to a folder can be made here: " << error.message();
  const std::string separator =
      this_systems_folder_rules().style == PathStyle::Windows ? "\\" : "/";
  EXPECT_EQ(read_command_line(folder.path() + "/link").text, folder.path() + "/link" + separator);
}

}  // namespace
}  // namespace varnhol
