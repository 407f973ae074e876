// Reads from real slot files: what each access returns, and that reading changes no byte.
#include <gtest/gtest.h>

#include <string>

#include "demo_saves.hpp"
#include "savefile/field_access.hpp"
#include "savefile_helpers.hpp"
#include "slot_files.hpp"
#include "tables/failure.hpp"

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

// Overwrites bytes from offset onwards and never lengthens the buffer: at() throws
// std::out_of_range on a position past the end, so a wrong offset in a test stops it instead of
// quietly changing the file's length.
void put(Bytes& bytes, std::size_t offset, std::initializer_list<unsigned char> values) {
  for (const unsigned char value : values) bytes.at(offset++) = value;
}

// The slot file is absent at the start, so the first read has to create it. Its length must still
// be 0 after every kind of read, which shows that the zeros returned were not written to disk.
TEST(SlotFileRead, AMissingSlotFileIsCreatedEmptyAndReadsAsZeros) {
  TemporaryDirectory directory;
  const Summary summary = summary_read(directory.save_directory(), 2);
  EXPECT_EQ(summary.player_civilization, 0);
  EXPECT_EQ(summary.difficulty_level, 0);
  EXPECT_EQ(summary.research_target, 0);
  EXPECT_EQ(summary.treasury, 0);
  // With no entry to match in any letter case, the new file takes the slot's own upper-case name,
  // and nothing else may appear beside it.
  EXPECT_EQ(testing::listing(directory.path()), std::vector<std::string>{"CIVIL2.SVE"});
  EXPECT_EQ(read_file(directory.slot_path(2)).size(), 0u);

  // Player civilization 0 came from an empty file, so the names are asked for by number here, to
  // cover every offset in both name tables.
  for (int civilization = 0; civilization < civilization_count; ++civilization) {
    const Names names = name_read(directory.save_directory(), 2, civilization);
    EXPECT_EQ(names.leader_name, "");
    EXPECT_EQ(names.civilization_name, "");
  }
  EXPECT_EQ(race_list_read(directory.save_directory(), 2), RaceList{});
  EXPECT_EQ(read_file(directory.slot_path(2)).size(), 0u) << "reading grew the file";
  EXPECT_EQ(testing::listing(directory.path()), std::vector<std::string>{"CIVIL2.SVE"});
}

TEST(SlotFileRead, AHundredByteFileGivesZerosPastItsEnd) {
  TemporaryDirectory directory;
  // The length of 100 cuts through the leader names: civilization 5's field, 16 + 5 * 14 = 86 to
  // 99, is the last one wholly inside. The civilization names from 128 and the treasuries from 312
  // lie past the end.
  Bytes bytes = testing::filler_save(7, 100);
  put(bytes, 2, {0x03, 0x00});  // player civilization 3: treasury at 318, names at 58 and 164
  put(bytes, 10, {0x02, 0x00});
  put(bytes, 14, {0x2A, 0x00});
  put(bytes, 58, {'R', 'a', 'm', 0});
  // Fourteen letters fill the field up to the file's last byte with no zero byte after them, so
  // the end of the field and the end of the file both stop the name here.
  put(bytes, 86, {'L', 'o', 'n', 'g', 'L', 'e', 'a', 'd', 'e', 'r', 'N', 'a', 'm', 'e'});
  // civilization 6's leader name would start at 100, the first byte past the end
  write_file(directory.slot_path(0), bytes);

  const Summary summary = summary_read(directory.save_directory(), 0);
  EXPECT_EQ(summary.player_civilization, 3);
  EXPECT_EQ(summary.difficulty_level, 2);
  EXPECT_EQ(summary.research_target, 42);
  EXPECT_EQ(summary.treasury, 0);
  const Names names = name_read(directory.save_directory(), 0, 3);
  EXPECT_EQ(names.leader_name, "Ram");
  EXPECT_EQ(names.civilization_name, "");
  EXPECT_EQ(name_read(directory.save_directory(), 0, 5).leader_name, "LongLeaderName");
  EXPECT_EQ(name_read(directory.save_directory(), 0, 6).leader_name, "");
  // The list starts with civilization 1's name at 140, already past the end, so every entry is
  // empty.
  EXPECT_EQ(race_list_read(directory.save_directory(), 0), RaceList{});
  EXPECT_EQ(read_file(directory.slot_path(0)), bytes);
}

// A file may end anywhere, also inside a word or a name: what lies before its end is read, the
// rest reads as zero.
TEST(SlotFileRead, AFileEndingInsideAFieldKeepsTheBytesBeforeItsEnd) {
  struct Case {
    std::size_t length;
    std::int16_t difficulty_level;
    std::uint16_t treasury;   // civilization 0's
    std::string leader_name;  // civilization 7's, at 114 to 127
  };
  // Each length sits at or beside the edge of a field. 11 keeps the low byte of the word at 10,
  // giving 0x34, and 12 completes it as 0x1234. 117 keeps three letters from 114. 313 keeps the
  // treasury's low byte, 0xF4 or 244, and 314 completes it as 0x01F4, or 500.
  const Case cases[] = {
      {0, 0, 0, ""},
      {11, 0x34, 0, ""},
      {12, 0x1234, 0, ""},
      {117, 0x1234, 0, "Sta"},
      {128, 0x1234, 0, "Stalinissimus!"},
      {313, 0x1234, 0xF4, "Stalinissimus!"},
      {314, 0x1234, 500, "Stalinissimus!"},
  };
  Bytes full = testing::filler_save(11, 400);
  // Civilization 0 is what the shortest files read as well, since missing bytes count as zero, so
  // one treasury offset, 312, holds for the whole table.
  put(full, 2, {0x00, 0x00});
  put(full, 10, {0x34, 0x12});
  put(full, 114, {'S', 't', 'a', 'l', 'i', 'n', 'i', 's', 's', 'i', 'm', 'u', 's', '!'});
  put(full, 312, {0xF4, 0x01});
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    TemporaryDirectory directory;
    // Every case is a prefix of the same 400 bytes, so a difference in the results can come from
    // the length alone.
    const Bytes bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.length));
    write_file(directory.slot_path(1), bytes);
    const Summary summary = summary_read(directory.save_directory(), 1);
    EXPECT_EQ(summary.difficulty_level, c.difficulty_level);
    EXPECT_EQ(summary.treasury, c.treasury);
    EXPECT_EQ(name_read(directory.save_directory(), 1, 7).leader_name, c.leader_name);
    EXPECT_EQ(read_file(directory.slot_path(1)), bytes);
  }
}

// Each name field at both ends of its table, so a name that runs into its neighbour shows.
TEST(SlotFileRead, TextFieldsFollowTheTextFieldRule) {
  struct Case {
    const char* what;
    std::string field;  // the field's bytes, padded with filler to its size
    std::string expected;
  };
  // The first two texts give their length explicitly, as a plain literal would end at its embedded
  // zero. The last is split after \xE1 because b and c are hex digits and would otherwise be taken
  // into the escape.
  const Case cases[] = {
      {"short name ends at its zero byte", std::string("Caesar\0Augustus", 15), "Caesar"},
      {"first byte zero gives an empty name", std::string("\0Hammurabi", 10), ""},
      {"bytes of 128 and above unchanged", "M\x82n\x82lik\xFF\x80", "M\x82n\x82lik\xFF\x80"},
      {"control bytes unchanged", "\x01\x10\x1B\x7F", "\x01\x10\x1B\x7F"},
      {"high byte first and last",
       "\xE1"
       "bc\xFE",
       "\xE1"
       "bc\xFE"},
  };
  // The flag picks the table: leader names are 14-byte fields from 16, civilization names 12-byte
  // fields from 128. Civilization 7's fields therefore start at 114 and 212.
  struct Field {
    const char* what;
    int civilization;
    bool leader;
  };
  constexpr Field fields[] = {
      {"leader name of civilization 0", 0, true},
      {"leader name of civilization 7", 7, true},
      {"civilization name of civilization 0", 0, false},
      {"civilization name of civilization 7", 7, false},
  };
  for (const Field& field : fields) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(field.what) + ": " + c.what);
      TemporaryDirectory directory;
      Bytes bytes = testing::filler_save(21, 512);
      const int offset = field.leader ? leader_name_offset(field.civilization)
                                      : civilization_name_offset(field.civilization);
      const int size = field.leader ? leader_name_size : civilization_name_size;
      // Cutting the text to the field keeps it out of the neighbouring one: the 15 bytes of the
      // Caesar case become 14 for a leader and 12 for a civilization.
      const std::string text = c.field.substr(0, static_cast<std::size_t>(size));
      std::copy(text.begin(), text.end(), bytes.begin() + offset);
      // A text shorter than its field and without a zero of its own needs one, or the filler
      // behind it would be read as part of the name. The nine bytes of the third case get their
      // zero at offset + 9.
      if (text.find('\0') == std::string::npos && text.size() < static_cast<std::size_t>(size)) {
        bytes.at(static_cast<std::size_t>(offset) + text.size()) = 0;
      }
      write_file(directory.slot_path(3), bytes);
      const Names names = name_read(directory.save_directory(), 3, field.civilization);
      const std::string& name = field.leader ? names.leader_name : names.civilization_name;
      EXPECT_EQ(name, c.expected.substr(0, static_cast<std::size_t>(size)));
      // Civilization 0 is left out because the race list keeps its entry 0 empty whatever the file
      // holds. For the others both ways of reading must give the same text.
      if (!field.leader && field.civilization > 0) {
        const auto index = static_cast<std::size_t>(field.civilization);
        EXPECT_EQ(race_list_read(directory.save_directory(), 3)[index], name);
      }
      EXPECT_EQ(read_file(directory.slot_path(3)), bytes);
    }
  }
}

// A name as long as its field has no zero byte; the byte after it belongs to the next field.
TEST(SlotFileRead, ANameAsLongAsItsFieldIsReadWholeAndNoFurther) {
  TemporaryDirectory directory;
  Bytes bytes = testing::filler_save(5, 512);
  // Bytes 16 to 29 are filled completely and leader 1 starts at 30 with X, so reading one byte too
  // many would give a name ending in NX.
  put(bytes, 16, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N'});
  put(bytes, 30, {'X', 'Y', 0});  // leader 1
  put(bytes, 114, {'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', ']'});
  put(bytes, 128, {'R', 'o', 'm', 'a', 'n', 's', 'R', 'o', 'm', 'a', 'n', 's'});  // civ name 0
  put(bytes, 140, {'N', 'e', 'x', 't', 0});                                       // civ name 1
  // The last civilization name covers 212 to 223, with high bytes at both ends to show that
  // neither is dropped or altered. The exclamation marks that follow at 224 would appear if the
  // read ran on.
  put(bytes, 212, {0x80, 'u', 's', 's', 'i', 'a', 'n', 's', 'R', 'u', 's', 0xFF});
  put(bytes, 224, {'!', '!'});  // past the last name
  write_file(directory.slot_path(0), bytes);

  const Names first = name_read(directory.save_directory(), 0, 0);
  EXPECT_EQ(first.leader_name, "ABCDEFGHIJKLMN");
  EXPECT_EQ(first.civilization_name, "RomansRomans");
  const Names last = name_read(directory.save_directory(), 0, 7);
  EXPECT_EQ(last.leader_name, "OPQRSTUVWXYZ[]");
  EXPECT_EQ(last.civilization_name, "\x80ussiansRus\xFF");
  const RaceList list = race_list_read(directory.save_directory(), 0);
  EXPECT_EQ(list[0], "") << "entry 0 is never read";
  EXPECT_EQ(list[1], "Next");
  EXPECT_EQ(list[7], "\x80ussiansRus\xFF");
  EXPECT_EQ(read_file(directory.slot_path(0)), bytes);
}

TEST(SlotFileRead, RaceListHoldsCivilizationsOneToSeven) {
  TemporaryDirectory directory;
  // The demo number and the slot number are independent: demo 0's contents are stored here as slot
  // 1.
  const Bytes bytes = demo::make_save(demo::demo_slot(0), 3);
  write_file(directory.slot_path(1), bytes);
  const RaceList expected{"",          "Babylonians", "Germans", "Egyptians",
                          "Americans", "Greeks",      "Indians", "Russians"};
  EXPECT_EQ(race_list_read(directory.save_directory(), 1), expected);
  EXPECT_EQ(read_file(directory.slot_path(1)), bytes);
}

TEST(SummaryRead, WordsAreLittleEndianAndSigned) {
  TemporaryDirectory directory;
  Bytes bytes = testing::filler_save(9);
  put(bytes, 2, {0x07, 0x00});
  put(bytes, 10, {0x34, 0x12});
  // Low byte first, 00 80 is 0x8000, which is -32768 as a signed word; read in the other order it
  // would be 128.
  put(bytes, 14, {0x00, 0x80});
  write_file(directory.slot_path(0), bytes);
  const Summary summary = summary_read(directory.save_directory(), 0);
  EXPECT_EQ(summary.player_civilization, 7);
  EXPECT_EQ(summary.difficulty_level, 0x1234);
  EXPECT_EQ(summary.research_target, -32768);
  EXPECT_EQ(read_file(directory.slot_path(0)), bytes);
  // The same words found by their offsets, the player civilization's treasury among them; a word
  // the read did not take is no value.
  put(bytes, 326, {0xFF, 0xFF});
  write_file(directory.slot_path(0), bytes);
  const Summary by_offset = summary_read(directory.save_directory(), 0);
  EXPECT_EQ(by_offset.word_at(2), 7);
  EXPECT_EQ(by_offset.word_at(10), 0x1234);
  EXPECT_EQ(by_offset.word_at(14), -32768);
  // The treasury of civilization 7 is at 312 + 2 * 7 = 326. Looked up by offset, FF FF comes back
  // as the signed word -1, whereas the treasury field holds such a value unsigned.
  EXPECT_EQ(by_offset.word_at(326), -1);
  for (const int other : {16, 312, 324}) {  // a name's bytes, other civilizations' treasuries
    EXPECT_THROW(by_offset.word_at(other), Failure) << "offset " << other;
  }
}

TEST(SummaryRead, TreasuryIsUnsignedAndBelongsToThePlayerCivilization) {
  struct Case {
    unsigned char low, high;
    std::uint16_t treasury;
  };
  constexpr Case cases[] = {
      {0xF4, 0x01, 500},   {0x34, 0x12, 4660}, {0x00, 0xA0, 40960},
      {0xFF, 0xFF, 65535}, {0x00, 0x00, 0},    {0x01, 0x00, 1},
  };
  // Both ends of the treasury table and one entry between them, at 312, 318 and 326.
  for (const int civilization : {0, 3, 7}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("civilization " + std::to_string(civilization) + ", treasury " +
                   std::to_string(c.treasury));
      TemporaryDirectory directory;
      Bytes bytes = testing::filler_save(13);
      put(bytes, 2, {static_cast<unsigned char>(civilization), 0x00});
      // All eight treasuries get the same marker first, so taking the wrong civilization's word
      // would give 0x5A5A, or 23130, which no case expects.
      for (std::size_t offset = 312; offset < 328; ++offset) bytes[offset] = 0x5A;
      put(bytes, 312 + 2 * static_cast<std::size_t>(civilization), {c.low, c.high});
      write_file(directory.slot_path(0), bytes);
      EXPECT_EQ(summary_read(directory.save_directory(), 0).treasury, c.treasury);
      EXPECT_EQ(read_file(directory.slot_path(0)), bytes);
    }
  }
}

TEST(SummaryRead, APlayerCivilizationOutsideZeroToSevenIsSubscriptOutOfRange) {
  struct Case {
    unsigned char low, high;
  };
  // 8, -1, 256 (only the high byte set) and -32768.
  constexpr Case cases[] = {{0x08, 0x00}, {0xFF, 0xFF}, {0x00, 0x01}, {0x00, 0x80}};
  // Kept in the same order as the cases, since the loop pairs the two by index. The message shows
  // the signed word, so FF FF appears as -1 and not 65535.
  const char* const values[] = {"8", "-1", "256", "-32768"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("bytes " + std::to_string(c.low) + " " + std::to_string(c.high));
    TemporaryDirectory directory;
    Bytes bytes = testing::filler_save(17);
    put(bytes, 2, {c.low, c.high});
    write_file(directory.slot_path(0), bytes);
    const auto failure = testing::failure_of([&] { summary_read(directory.save_directory(), 0); });
    // Has to stop the test when nothing failed, because the lines below dereference the failure.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::SubscriptOutOfRange);
    EXPECT_EQ(std::string(failure->what()), "Subscript out of range: " + directory.slot_path(0) +
                                                " (player civilization " + values[i] + ")");
    EXPECT_EQ(read_file(directory.slot_path(0)), bytes);
  }
}

// Targets from 0 to 67 pass unchanged, larger ones become 67 and negative ones 68, so the result
// stays within 0 to 68. The cases include 66 and 67 next to the upper bound and both extremes of
// the 16-bit range.
TEST(AdjustedResearchTarget, KeepsTheTargetWithinTheTechnologyNames) {
  struct Case {
    std::int16_t research_target;
    int adjusted;
  };
  constexpr Case cases[] = {
      {1, 1}, {66, 66}, {67, 67}, {300, 67}, {32767, 67}, {-1, 68}, {-32768, 68}, {0, 0}, {42, 42},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(adjusted_research_target(c.research_target), c.adjusted)
        << "research target " << c.research_target;
  }
}

// Every access closes what it opened, also when it fails.
TEST(SlotFileAccess, LeavesNoFileOpen) {
  TemporaryDirectory directory;
  demo::write_demo_saves(directory.path());
  Bytes bad = testing::filler_save(1);
  bad[2] = 9;  // player civilization 9
  // Stored after the demo saves so that they cannot replace it. This slot opens normally and fails
  // later, once its player civilization has been read.
  write_file(directory.slot_path(1), bad);
  // Counted after the setup, so that the comparison at the end covers just the accesses in
  // between.
  const int before = testing::open_descriptor_count();
  summary_read(directory.save_directory(), 0);
  name_read(directory.save_directory(), 0, 3);
  race_list_read(directory.save_directory(), 2);
  field_write(directory.save_directory(), 3, difficulty_level_offset, 2);
  TemporaryDirectory empty;
  summary_read(empty.save_directory(), 0);  // missing, so created
  EXPECT_TRUE(testing::failure_of([&] { summary_read(directory.save_directory(), 1); }));
  // Fails at another point than the line above: the folder does not exist, so the slot file can be
  // neither opened nor created.
  EXPECT_TRUE(testing::failure_of([&] { summary_read(directory.path() + "/none/", 0); }));
  EXPECT_EQ(testing::open_descriptor_count(), before);
}

}  // namespace
}  // namespace varnhol
