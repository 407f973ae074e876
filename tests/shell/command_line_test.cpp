#include "shell/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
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

struct SaveDirectoryCase {
  const char* what;
  std::string command_line;
  std::optional<std::string> save_directory;  // nothing: the usage screen
};

const SaveDirectoryCase save_directory_cases[] = {
    {"nothing", "", std::nullopt},
    {"one blank", " ", std::nullopt},
    {"only blanks", "     ", std::nullopt},
    {"leading blanks dropped", "   /home/me/civ/", "/home/me/civ/"},
    {"letters keep their case", "   c:\\mps\\civ\\", "c:\\mps\\civ\\"},
    {"mixed case path", "/home/Me/DOSBox/Civ/", "/home/Me/DOSBox/Civ/"},
    {"letters beyond a to z unchanged", "/home/\xC3\xA9t\xC3\xA9/civ/",
     "/home/\xC3\xA9t\xC3\xA9/civ/"},
    {"a tab is a directory", "\t", "\t"},
    {"blank then tab", " \t", "\t"},
    {"a leading tab is not dropped", "\t/home/me/civ/", "\t/home/me/civ/"},
    {"no final separator", "/home/me/civ", "/home/me/civ"},
    {"trailing blank kept", "/home/me/civ/ ", "/home/me/civ/ "},
    {"inner blanks kept", "/home/me/my  civ/", "/home/me/my  civ/"},
    {"help -h", "-h", std::nullopt},
    {"help -H", "-H", std::nullopt},
    {"help --help", "--help", std::nullopt},
    {"help --HELP", "--HELP", std::nullopt},
    {"help --Help", "--Help", std::nullopt},
    {"help /?", "/?", std::nullopt},
    {"help after leading blanks", "  --help", std::nullopt},
    {"-help is a path", "-help", "-help"},
    {"--h is a path", "--h", "--h"},
    {"-hx is a path", "-hx", "-hx"},
    {"/?/ is a path", "/?/", "/?/"},
};

TEST(CommandLine, SaveDirectoryOrUsageScreen) {
  for (const auto& c : save_directory_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(save_directory_from(c.command_line), c.save_directory);
  }
}

TEST(CommandLine, ArgumentsThroughToTheSaveDirectory) {
  EXPECT_EQ(save_directory_from(joined({})), std::nullopt);
  EXPECT_EQ(save_directory_from(joined({"", " "})), std::nullopt);
  EXPECT_EQ(save_directory_from(joined({"-h"})), std::nullopt);
  EXPECT_EQ(save_directory_from(joined({"/?"})), std::nullopt);
  EXPECT_EQ(save_directory_from(joined({"", "~/Civ/"})), "~/Civ/");
  EXPECT_EQ(save_directory_from(joined({"~/my", "civ"})), "~/my civ");
}

}  // namespace
}  // namespace varnhol
