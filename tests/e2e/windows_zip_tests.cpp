// The Windows ZIP as a player unpacks it: one folder that holds varnhol.exe, a README and the
// licence written for Windows (CR LF line ends), and the demo saves, which varnhol.exe under Wine
// opens from that folder as the README says.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace varnhol::e2e {
namespace {

const std::string zip_folder = std::string("varnhol-") + VARNHOL_VERSION;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The ZIP unpacked into a temporary folder of its own.
class UnpackedZip {
 public:
  UnpackedZip() {
    const CommandResult unpacked =
        run_command({VARNHOL_CMAKE, "-E", "chdir", directory_.path(), VARNHOL_CMAKE, "-E", "tar",
                     "xf", VARNHOL_WINDOWS_ZIP});
    EXPECT_EQ(unpacked.status, 0) << "the ZIP could not be unpacked";
  }
  std::string folder() const { return directory_.path() + "/" + zip_folder; }

 private:
  testing::TemporaryDirectory directory_;
};

// The first line that does not end with CR LF (counted from 1), 0 when every line does and the
// text ends with one.
int first_line_without_crlf(const std::string& text) {
  int line = 1;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const bool cr_lf = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
    if (cr_lf) {
      ++at, ++line;
    } else if (text[at] == '\r' || text[at] == '\n') {
      return line;
    }
  }
  return text.ends_with("\r\n") ? 0 : line;
}

TEST(WindowsZip, HoldsOneFolderWithTheProgramItsTextsAndTheDemoSaves) {
  const CommandResult listed = run_command({VARNHOL_CMAKE, "-E", "tar", "tf", VARNHOL_WINDOWS_ZIP});
  ASSERT_EQ(listed.status, 0);
  const std::string top = zip_folder + "/";
  // In byte order of the names, as every build writes them.
  EXPECT_EQ(lines_of(listed.output),
            (std::vector<std::string>{top, top + "LICENSE.txt", top + "README.txt",
                                      top + "demo-saves/", top + "demo-saves/CIVIL0.SVE",
                                      top + "demo-saves/CIVIL1.SVE", top + "demo-saves/CIVIL2.SVE",
                                      top + "demo-saves/CIVIL3.SVE", top + "varnhol.exe"}));
}

struct ZipText {
  const char* name;
  std::vector<std::string> holds;
  std::vector<std::string> never;  // what would speak to a Linux developer, not a player
};
void PrintTo(const ZipText& text, std::ostream* out) { *out << text.name; }

class WindowsZipText : public ::testing::TestWithParam<ZipText> {};

TEST_P(WindowsZipText, HasWindowsLineEndsAndSpeaksToAPlayer) {
  const ZipText& expected = GetParam();
  UnpackedZip zip;
  const auto text = read_text_file(zip.folder() + "/" + expected.name);
  ASSERT_TRUE(text.has_value()) << expected.name << " is not in the ZIP";
  ASSERT_FALSE(text->empty());
  EXPECT_EQ(first_line_without_crlf(*text), 0) << "a line without CR LF in " << expected.name;
  for (const auto& words : expected.holds) {
    EXPECT_TRUE(text->find(words) != std::string::npos) << expected.name << " lacks: " << words;
  }
  for (const auto& words : expected.never) {
    EXPECT_TRUE(text->find(words) == std::string::npos) << expected.name << " holds: " << words;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WindowsZipText,
    ::testing::Values(
        ZipText{"README.txt",
                {std::string("Version ") + VARNHOL_VERSION + ".", "varnhol demo-saves\\",
                 "varnhol C:\\DOSBox\\CIV\\", "Path not found", "Disk full", "LICENSE.txt"},
                {"apt-get", "sudo", "cmake", "./play", "~/", "SIGTERM", "TERM=", "```", "]("}},
        ZipText{"LICENSE.txt",
                {"MIT License", "Copyright (c) 2026 The Varnhol developers",
                 "Permission is hereby granted, free of charge"},
                {}}),
    [](const auto& test) {
      std::string name = test.param.name;
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

TEST(WindowsZip, TheProgramOpensItsDemoSavesFromItsFolder) {
  UnpackedZip zip;
  const SaveDirectory demo;  // the saves the demo tool makes
  const std::string saves = zip.folder() + "/demo-saves/";
  std::vector<std::vector<unsigned char>> before;
  for (int slot = 0; slot < 4; ++slot) {
    before.push_back(demo::read_file(testing::slot_path_in(saves, slot)));
    EXPECT_EQ(differing_offsets(before.back(), demo.bytes(slot)), std::vector<std::size_t>{})
        << "the ZIP's slot " << slot << " is not the demo tool's";
  }

  SessionOptions options;
  options.environment.emplace_back("WINEPREFIX", VARNHOL_WINEPREFIX);
  options.environment.emplace_back("WINEDEBUG", "-all");
  options.working_directory = zip.folder();
  TmuxSession session({"wine", zip.folder() + "/varnhol.exe", "demo-saves\\"}, options);
  const PaneCapture screen = session.wait_for_text(overview_hint);
  EXPECT_EQ(screen.text(), joined(demo_overview_rows(0)));
  session.send_keys({"q"});
  EXPECT_EQ(session.wait_for_exit(), 0);

  EXPECT_EQ(testing::listing(saves),
            (std::vector<std::string>{"CIVIL0.SVE", "CIVIL1.SVE", "CIVIL2.SVE", "CIVIL3.SVE"}));
  for (int slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(differing_offsets(demo::read_file(testing::slot_path_in(saves, slot)),
                                before[static_cast<std::size_t>(slot)]),
              std::vector<std::size_t>{})
        << "slot " << slot << " changed";
  }
}

}  // namespace
}  // namespace varnhol::e2e
