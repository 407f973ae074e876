// On POSIX, where names differ in letter case, a slot's accesses use the existing entry that
// matches the slot file's own name whatever its letter case. (A Windows file system matches so
// by itself, and cannot hold two names that differ only in case.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "savefile/field_access.hpp"
#include "savefile/slot_file.hpp"
#include "savefile_helpers.hpp"
#include "slot_files.hpp"

namespace varnhol {
namespace {

using demo::read_file;
using demo::write_file;
using testing::Bytes;
using testing::field_write;
using testing::name_read;
using testing::race_list_read;
using testing::summary_read;
using testing::TemporaryDirectory;

struct MatchCase {
  const char* what;
  std::string save_directory;  // appended to the temporary directory
  int slot;
  std::vector<std::string> present;  // entries there before, each with its own content
  std::string used;                  // the entry every access uses
};

const MatchCase match_cases[] = {
    {"exact name", "/", 1, {"CIVIL1.SVE"}, "CIVIL1.SVE"},
    {"lower case only", "/", 1, {"civil1.sve"}, "civil1.sve"},
    {"mixed case only", "/", 1, {"Civil1.sVe"}, "Civil1.sVe"},
    {"exact name beside a lower-case one", "/", 1, {"CIVIL1.SVE", "civil1.sve"}, "CIVIL1.SVE"},
    {"two matches: the first in byte order", "/", 1, {"civil1.sve", "Civil1.Sve"}, "Civil1.Sve"},
    {"three matches: the first in byte order",
     "/",
     1,
     {"cIVIL1.SVE", "civil1.sve", "CiViL1.sve"},
     "CiViL1.sve"},
    {"other slots and near names do not match",
     "/",
     1,
     {"civil0.sve", "civil2.sve", "civil1.sve.bak", "civil1.sv", "xcivil1.sve", "civil11.sve",
      "civil1_sve"},
     "CIVIL1.SVE"},
    {"no final slash", "/pre", 0, {}, "preCIVIL0.SVE"},
    {"no final slash, own name in lower case", "/pre", 0, {"precivil0.sve"}, "precivil0.sve"},
    {"no final slash, prefix in another case is another file",
     "/pre",
     0,
     {"PRECIVIL0.SVE", "Precivil0.sve"},
     "preCIVIL0.SVE"},
    {"no final slash, a file of the directory itself is not taken",
     "/pre",
     0,
     {"CIVIL0.SVE", "civil0.sve"},
     "preCIVIL0.SVE"},
    {"trailing blank", "/ ", 2, {"CIVIL2.SVE", " civil2.sve"}, " civil2.sve"},
};

// Every access of the slot reads the file in use, the write changes only it, and no file is
// created beside it.
TEST(SlotFileName, CaseInsensitiveMatchOfTheOwnName) {
  for (const MatchCase& c : match_cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    const std::string save_directory = directory.path() + c.save_directory;
    std::vector<Bytes> contents;
    std::uint32_t seed = 100;
    for (const auto& name : c.present) {
      demo::SaveFields fields = demo::demo_slot(1);
      fields.difficulty_level = static_cast<std::int16_t>(seed);  // tells the files apart
      contents.push_back(demo::make_save(fields, seed++, 512));
      write_file(directory.path() + "/" + name, contents.back());
    }
    const std::string used = directory.path() + "/" + c.used;
    const bool exists = testing::file_exists(used);
    const Bytes before = exists ? read_file(used) : Bytes{};

    const Summary summary = summary_read(save_directory, c.slot);
    const Names names = name_read(save_directory, c.slot, 3);
    const RaceList list = race_list_read(save_directory, c.slot);
    field_write(save_directory, c.slot, difficulty_level_offset, 0x0B0A);

    if (exists) {
      EXPECT_EQ(summary.difficulty_level, before[10] | (before[11] << 8));
      EXPECT_EQ(summary.player_civilization, 3);
      EXPECT_EQ(names.leader_name, "Ramesses");
      EXPECT_EQ(list[4], "Americans");
    } else {
      EXPECT_EQ(summary.difficulty_level, 0);
      EXPECT_EQ(names.leader_name, "");
    }
    Bytes expected = before;
    expected.resize(std::max<std::size_t>(expected.size(), 12), 0);
    expected[10] = 0x0A;
    expected[11] = 0x0B;
    EXPECT_EQ(read_file(used), expected);
    for (std::size_t i = 0; i < c.present.size(); ++i) {
      if (c.present[i] == c.used) continue;
      EXPECT_EQ(read_file(directory.path() + "/" + c.present[i]), contents[i])
          << c.present[i] << " changed";
    }
    std::vector<std::string> entries = c.present;
    if (!exists) entries.push_back(c.used);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(testing::listing(directory.path()), entries);
  }
}

}  // namespace
}  // namespace varnhol
