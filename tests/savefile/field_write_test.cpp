// Writes into real slot files: exactly the two bytes of the field change, nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "demo_saves.hpp"
#include "savefile/field_access.hpp"
#include "savefile_helpers.hpp"
#include "slot_files.hpp"

namespace varnhol {
namespace {

using demo::read_file;
using demo::write_file;
using testing::Bytes;
using testing::field_write;
using testing::TemporaryDirectory;

// Each case fills slot 2 of a fresh directory, writes one field, then compares the whole file with
// a copy patched at two positions, so a stray byte or a changed length fails too.
TEST(FieldWrite, ChangesExactlyTheTwoBytesAndKeepsTheLength) {
  struct Case {
    int offset;
    std::int16_t value;
    // Spelled out by hand in the table rather than computed from value, so the expectation shares
    // no arithmetic with the write.
    unsigned char low, high;
  };
  // The low byte comes first: 0x1234 is stored as 34 12, and -32768, bit pattern 0x8000, as 00 80.
  constexpr Case cases[] = {
      {difficulty_level_offset, 3, 0x03, 0x00},
      {player_civilization_offset, 5, 0x05, 0x00},
      {research_target_offset, 12, 0x0C, 0x00},
      {research_target_offset, 68, 0x44, 0x00},
      {difficulty_level_offset, -1, 0xFF, 0xFF},
      {player_civilization_offset, 0x1234, 0x34, 0x12},
      {research_target_offset, -32768, 0x00, 0x80},
      {difficulty_level_offset, 0, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset) + ", value " + std::to_string(c.value));
    TemporaryDirectory directory;
    // The seed varies with the case. A negative sum wraps modulo 2^32, which is well defined for
    // the unsigned cast.
    const Bytes before = testing::filler_save(static_cast<std::uint32_t>(c.offset + c.value));
    write_file(directory.slot_path(2), before);
    field_write(directory.save_directory(), 2, c.offset, c.value);
    Bytes expected = before;
    expected[static_cast<std::size_t>(c.offset)] = c.low;
    expected[static_cast<std::size_t>(c.offset) + 1] = c.high;
    EXPECT_EQ(read_file(directory.slot_path(2)), expected);
    // The slot file must be the only entry left, so a write that leaves a second file beside it
    // fails.
    EXPECT_EQ(testing::listing(directory.path()), std::vector<std::string>{"CIVIL2.SVE"});
  }
}

// A file that ends before the word's high byte grows to end exactly at it, with zeros between
// its old end and the word; a missing file is created and grows the same way.
TEST(FieldWrite, AShorterFileGrowsToEndAtTheWord) {
  struct Case {
    const char* what;
    bool exists;
    std::size_t length;
    int offset;
  };
  constexpr Case cases[] = {
      {"missing file, research target", false, 0, research_target_offset},
      {"empty file, research target", true, 0, research_target_offset},
      {"empty file, player civilization", true, 0, player_civilization_offset},
      {"5 bytes, research target", true, 5, research_target_offset},
      {"10 bytes, difficulty level", true, 10, difficulty_level_offset},
      {"ends inside the word", true, 15, research_target_offset},
      {"ends exactly at the word", true, 16, research_target_offset},
      {"3 bytes, player civilization", true, 3, player_civilization_offset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    // The missing file has length 0, so it shares its expected result with an empty one.
    Bytes before = testing::filler_save(31, c.length);
    if (c.exists) write_file(directory.slot_path(1), before);
    // Two different nonzero bytes, so swapped order or leftover zero fill would show.
    field_write(directory.save_directory(), 1, c.offset, 0x0B0A);
    const auto word_end = static_cast<std::size_t>(c.offset) + 2;
    Bytes expected = before;
    // With 15 bytes and the word at 14, word_end is 16: one zero is appended, then bytes 14 and 15
    // become 0A 0B. The max keeps the expectation from ever cutting a longer file.
    expected.resize(std::max(word_end, before.size()), 0);
    expected[word_end - 2] = 0x0A;
    expected[word_end - 1] = 0x0B;
    EXPECT_EQ(read_file(directory.slot_path(1)), expected);
    EXPECT_EQ(testing::listing(directory.path()), std::vector<std::string>{"CIVIL1.SVE"});
  }
}

// The field write itself rewrites what it is given; only the write-back decides to skip it.
TEST(FieldWrite, RewritingTheStoredValueLeavesTheFileIdentical) {
  for (const int offset :
       {player_civilization_offset, difficulty_level_offset, research_target_offset}) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    TemporaryDirectory directory;
    const Bytes before = testing::filler_save(41);
    write_file(directory.slot_path(0), before);
    const auto o = static_cast<std::size_t>(offset);
    // Joins the bytes low first, as the write splits them: 34 12 gives 0x1234, and a high byte of
    // 0x80 or more gives a negative value.
    const auto stored = static_cast<std::int16_t>(before[o] | (before[o + 1] << 8));
    field_write(directory.save_directory(), 0, offset, stored);
    EXPECT_EQ(read_file(directory.slot_path(0)), before);
  }
}

}  // namespace
}  // namespace varnhol
