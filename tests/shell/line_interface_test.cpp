#include "shell/line_interface.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "json_reader.hpp"
#include "screen/locale_text.hpp"
#include "shell/command_line.hpp"
#include "slot_files.hpp"

namespace varnhol {
namespace {

using testing::Bytes;
using testing::SlotFiles;
using testing::TemporaryDirectory;

// Runs the program's locale as a test needs it and gives the test's back.
class LocaleScope {
 public:
  // The current locale's name is copied into a string before the body runs, because a later
  // setlocale call may overwrite the text its pointer refers to.
  explicit LocaleScope(const char* name) : before_(std::setlocale(LC_ALL, nullptr)) {
    // A null result means the locale is not installed. The old one then stays in force, and the
    // test learns of it through active().
    active_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  // Runs on every way out of a test, including the return that GTEST_SKIP or a failed ASSERT
  // makes, so the next test starts in the locale it expects.
  ~LocaleScope() { std::setlocale(LC_ALL, before_.c_str()); }
  // A copy would restore the locale a second time, possibly after another scope had set its own.
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;
  // Whether names come out in UTF-8: under the locale asked for, or on a platform whose text is
  // UTF-8 in any locale.
  bool active() const { return active_ || locale_text("\x82") == "\xC3\xA9"; }

 private:
  std::string before_;
  bool active_ = false;
};

// The same eight civilizations in every slot, two of them with one name; the leader of
// civilization 2 has bytes above 127 (code page 437's e acute).
demo::SaveFields slot_fields(std::int16_t player, std::int16_t level, std::int16_t research) {
  demo::SaveFields fields;
  fields.player_civilization = player;
  fields.difficulty_level = level;
  fields.research_target = research;
  // The position in this table is the civilization's number, which both player_civilization and a
  // numeric race= value refer to. The two Greeks at 4 and 5 make a race name ambiguous, and 65535
  // is the highest treasury a 16-bit word can show. The \x82 escapes end where they should only
  // because n and l are not hexadecimal digits.
  const demo::CivilizationFields civilizations[8] = {
      {"Caesar", "Romans", 10},        {"Hammurabi", "Babylonians", 340},
      {"M\x82n\x82lik", "Zulus", 500}, {"Ramesses", "Egyptians", 4660},
      {"Alexander", "Greeks", 7},      {"Pericles", "Greeks", 8},
      {"Gandhi", "Indians", 9},        {"Stalin", "Russians", 65535},
  };
  for (int c = 0; c < 8; ++c) fields.civilizations[c] = civilizations[c];
  return fields;
}

// Lord, King, Chief and Emporer; a research target of -1 and one of 70 are shown as the
// overview adjusts them and listed as stored.
const std::array<demo::SaveFields, 4> four_slots{slot_fields(1, 1, 5), slot_fields(3, 3, 42),
                                                 slot_fields(2, 0, -1), slot_fields(7, 4, 70)};

const std::string header = "slot\tfile\tdifficulty\tleader\tcivilization\ttreasury\tdiscovering\n";
// Slot 2 stores target -1 and slot 3 stores 70, and both get the adjusted wording here; the JSON
// test is where the stored numbers are seen. The \xC3\xA9 pairs are e acute in UTF-8, so a
// comparison with these lines needs an active LocaleScope.
const std::string four_lines =
    "0\tCIVIL0.SVE\tLord\tHammurabi\tBabylonians\t340\tMonarchy\n"
    "1\tCIVIL1.SVE\tKing\tRamesses\tEgyptians\t4660\tPottery\n"
    "2\tCIVIL2.SVE\tChief\tM\xC3\xA9n\xC3\xA9lik\tZulus\t500\tNOT DISCOVERING ANYTHING\n"
    "3\tCIVIL3.SVE\tEmporer\tStalin\tRussians\t65535\tFuture Technology\n";

// The folder goes in as the last word, after any "--" in the case. The words are taken by value,
// so the case tables stay as they were.
LineAnswer run(std::vector<std::string> words, const std::string& folder) {
  words.push_back(folder);
  return answer_line_command(CommandWords::of_arguments(std::move(words)));
}

// "{dir}" stands for the save directory in expected texts.
std::string with_folder(std::string text, const std::string& folder) {
  // Each search starts again from the beginning of the text, so the folder itself must not contain
  // "{dir}" or the loop would not end. The 5 below is the length of that placeholder.
  for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
    text.replace(at, 5, folder);
  }
  return text;
}

// The same listing is asked for in two letter cases, and the slot files are compared before and
// after, so a listing that touched a save would fail as well.
TEST(LineList, ListsTheFourSlotsAsTheOverviewShowsThem) {
  LocaleScope utf8("C.UTF-8");
  if (!utf8.active()) GTEST_SKIP() << "the C.UTF-8 locale is missing";
  TemporaryDirectory directory;
  testing::write_slots(directory, four_slots);
  const SlotFiles before = testing::read_slot_files(directory);
  for (const auto& words : std::vector<std::vector<std::string>>{{"--list"}, {"--LIST"}}) {
    const LineAnswer answer = run(words, directory.save_directory());
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.output, header + four_lines);
    EXPECT_EQ(answer.error, "");
  }
  EXPECT_EQ(testing::read_slot_files(directory), before);
}

// UTF-8 whatever the locale, with the stored numbers beside the names.
TEST(LineList, JsonHoldsTheSameAndTheStoredNumbersInEitherOrderOfOptions) {
  LocaleScope plain("C");
  TemporaryDirectory directory;
  testing::write_slots(directory, four_slots);
  // The stored numbers differ from the wording in two places: slot 2 says NOT DISCOVERING ANYTHING
  // beside -1, and slot 3 says Future Technology beside 70 rather than an adjusted number.
  const std::string expected =
      "[\n"
      "  {\"slot\": 0, \"file\": \"CIVIL0.SVE\", \"difficulty\": \"Lord\", \"difficulty_level\": "
      "1, "
      "\"leader\": \"Hammurabi\", \"civilization\": \"Babylonians\", \"player_civilization\": 1, "
      "\"treasury\": 340, \"discovering\": \"Monarchy\", \"research_target\": 5},\n"
      "  {\"slot\": 1, \"file\": \"CIVIL1.SVE\", \"difficulty\": \"King\", \"difficulty_level\": "
      "3, "
      "\"leader\": \"Ramesses\", \"civilization\": \"Egyptians\", \"player_civilization\": 3, "
      "\"treasury\": 4660, \"discovering\": \"Pottery\", \"research_target\": 42},\n"
      "  {\"slot\": 2, \"file\": \"CIVIL2.SVE\", \"difficulty\": \"Chief\", \"difficulty_level\": "
      "0, "
      "\"leader\": \"M\xC3\xA9n\xC3\xA9lik\", \"civilization\": \"Zulus\", "
      "\"player_civilization\": 2, \"treasury\": 500, \"discovering\": \"NOT DISCOVERING "
      "ANYTHING\", \"research_target\": -1},\n"
      "  {\"slot\": 3, \"file\": \"CIVIL3.SVE\", \"difficulty\": \"Emporer\", "
      "\"difficulty_level\": 4, \"leader\": \"Stalin\", \"civilization\": \"Russians\", "
      "\"player_civilization\": 7, \"treasury\": 65535, \"discovering\": \"Future Technology\", "
      "\"research_target\": 70}\n"
      "]\n";
  // In the third set "--" closes the options, so the folder that run() appends is read as a folder
  // whatever it starts with.
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"--list", "--json"}, {"--json", "--list"}, {"--Json", "--list", "--"}}) {
    const LineAnswer answer = run(words, directory.save_directory());
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.output, expected);
  }
}

// A name with quotes, a backslash and code page 437's glyphs for control bytes stays one valid
// JSON string, and no tab or line break reaches a text line.
TEST(LineList, NamesWithQuotesAndControlGlyphsStayWhole) {
  LocaleScope utf8("C.UTF-8");
  if (!utf8.active()) GTEST_SKIP() << "the C.UTF-8 locale is missing";
  TemporaryDirectory directory;
  // Player 0 makes civilization 0, replaced on the next line, the one that is listed. A research
  // target of 0 leaves the last column empty, which is why the expected line ends in a tab.
  demo::SaveFields fields = slot_fields(0, 0, 0);
  // Bytes 09, 0A and 7F would be a tab, a line break and a delete in ASCII. They are expected as
  // the glyphs U+25CB, U+25D9 and U+2302, so the columns and the line stay in one piece.
  fields.civilizations[0] = {"a\"b\\c", "\x09\x0A\x7F", 0};
  testing::write_slots(directory, std::array{fields});
  const LineAnswer text = run({"--list"}, directory.save_directory());
  EXPECT_NE(text.output.find(
                "0\tCIVIL0.SVE\tChief\ta\"b\\c\t\xE2\x97\x8B\xE2\x97\x99\xE2\x8C\x82\t0\t\n"),
            std::string::npos)
      << text.output;
  // The text line carries a"b\c as it is, while JSON has to put a backslash before both the quote
  // and the backslash.
  const LineAnswer json = run({"--list", "--json"}, directory.save_directory());
  EXPECT_NE(json.output.find("\"leader\": \"a\\\"b\\\\c\", \"civilization\": "
                             "\"\xE2\x97\x8B\xE2\x97\x99\xE2\x8C\x82\""),
            std::string::npos)
      << json.output;
}

// Every field through the editors' own choices: the word at its offset changes, and only it.
struct SetCase {
  const char* what;
  std::vector<std::string> words;  // before the folder
  int slot;                        // whose word changes; -1 for none
  // Byte offset of the 16-bit field in the save: 2 for the race, 10 for the difficulty and 14 for
  // the discovery. It is not used when slot is -1.
  std::size_t offset;
  // The value expected at the offset, as a number; the test splits it into bytes itself.
  std::uint16_t word;
  std::string output;
};

const SetCase set_cases[] = {
    {"difficulty by name",
     {"--set", "0", "difficulty=King"},
     0,
     10,
     3,
     "slot 0 difficulty: Lord -> King\n"},
    {"any letter case",
     {"--SET", "0", "DIFFICULTY=kInG"},
     0,
     10,
     3,
     "slot 0 difficulty: Lord -> King\n"},
    {"the game's spelling",
     {"--set", "1", "difficulty=Emporer"},
     1,
     10,
     4,
     "slot 1 difficulty: King -> Emporer\n"},
    {"the dictionary's spelling",
     {"--set", "1", "difficulty=emperor"},
     1,
     10,
     4,
     "slot 1 difficulty: King -> Emporer\n"},
    {"a prefix both spellings share",
     {"--set", "1", "difficulty=Emp"},
     1,
     10,
     4,
     "slot 1 difficulty: King -> Emporer\n"},
    {"a unique prefix",
     {"--set", "0", "difficulty=pr"},
     0,
     10,
     2,
     "slot 0 difficulty: Lord -> Prince\n"},
    {"a number", {"--set", "3", "difficulty=0"}, 3, 10, 0, "slot 3 difficulty: Emporer -> Chief\n"},
    {"a race from the slot's own names",
     {"--set", "0", "race=egy"},
     0,
     2,
     3,
     "slot 0 race: Babylonians -> Egyptians\n"},
    {"a repeated race name by its number",
     {"--set", "0", "race=5"},
     0,
     2,
     5,
     "slot 0 race: Babylonians -> Greeks\n"},
    {"the race change's empty first line by its number",
     {"--set", "0", "race=0"},
     0,
     2,
     0,
     "slot 0 race: Babylonians -> civilization 0\n"},
    {"a discovery with a blank",
     {"--set", "1", "discovery=bronze working"},
     1,
     14,
     17,
     "slot 1 discovery: Pottery -> Bronze Working\n"},
    {"the dictionary's Masonry",
     {"--set", "1", "discovery=Masonry"},
     1,
     14,
     16,
     "slot 1 discovery: Pottery -> Masonary\n"},
    {"the game's Masonary",
     {"--set", "1", "discovery=masonary"},
     1,
     14,
     16,
     "slot 1 discovery: Pottery -> Masonary\n"},
    {"a whole name that starts another",
     {"--set", "1", "discovery=Flight"},
     1,
     14,
     38,
     "slot 1 discovery: Pottery -> Flight\n"},
    {"from a target the overview adjusts",
     {"--set", "2", "discovery=1"},
     2,
     14,
     1,
     "slot 2 discovery: NOT DISCOVERING ANYTHING -> Code of Laws\n"},
    {"a folder after --",
     {"--set", "0", "difficulty=King", "--"},
     0,
     10,
     3,
     "slot 0 difficulty: Lord -> King\n"},
    // The value the editor would start from writes nothing, as Enter on it does.
    {"the stored level",
     {"--set", "0", "difficulty=lord"},
     -1,
     0,
     0,
     "slot 0 difficulty: already Lord, nothing written\n"},
    {"the stored race",
     {"--set", "1", "race=Egyptians"},
     -1,
     0,
     0,
     "slot 1 race: already Egyptians, nothing written\n"},
    // The player civilization's treasury word, 312 + 2c; the other seven stay as they are.
    {"a treasury",
     {"--set", "1", "treasury=30000"},
     1,
     318,
     30000,
     "slot 1 treasury: 4660 -> 30000\n"},
    {"the treasury emptied",
     {"--set", "0", "treasury=0"},
     0,
     314,
     0,
     "slot 0 treasury: 340 -> 0\n"},
    {"a treasury of 1", {"--set", "2", "TREASURY=1"}, 2, 316, 1, "slot 2 treasury: 500 -> 1\n"},
    {"the highest treasury from an amount above it",
     {"--set", "3", "treasury=32767"},
     3,
     326,
     32767,
     "slot 3 treasury: 65535 -> 32767\n"},
    {"the stored treasury",
     {"--set", "1", "treasury=4660"},
     -1,
     0,
     0,
     "slot 1 treasury: already 4660, nothing written\n"},
    // The stored word decides, not the name shown for it.
    {"a stored target of 70 takes 67",
     {"--set", "3", "discovery=67"},
     3,
     14,
     67,
     "slot 3 discovery: Future Technology (70) -> Future Technology\n"},
    // The game's "not discovering", as --list --json shows it, beside the technologies.
    {"not discovering by its number",
     {"--set", "0", "discovery=-1"},
     0,
     14,
     0xFFFF,
     "slot 0 discovery: Monarchy -> NOT DISCOVERING ANYTHING\n"},
    {"not discovering as none",
     {"--set", "1", "discovery=None"},
     1,
     14,
     0xFFFF,
     "slot 1 discovery: Pottery -> NOT DISCOVERING ANYTHING\n"},
    {"not discovering by its name",
     {"--set", "1", "discovery=not discovering anything"},
     1,
     14,
     0xFFFF,
     "slot 1 discovery: Pottery -> NOT DISCOVERING ANYTHING\n"},
    {"not discovering already",
     {"--set", "2", "discovery=-1"},
     -1,
     0,
     0,
     "slot 2 discovery: already NOT DISCOVERING ANYTHING, nothing written\n"},
};

// Each case gets a fresh folder with the same four saves, so the old value in its output does not
// depend on the cases before it.
TEST(LineSet, MakesTheEditorsEditThroughTheFieldWrite) {
  for (const SetCase& c : set_cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    testing::write_slots(directory, four_slots);
    // The expectation is the folder as first written with at most two bytes replaced. Comparing
    // all the slots then shows both that the edit arrived and that nothing else moved.
    SlotFiles expected = testing::read_slot_files(directory);
    if (c.slot >= 0) {
      Bytes& bytes = *expected[static_cast<std::size_t>(c.slot)];
      // The low byte comes first in the file. Bronze Working, 17, puts 17 at offset 14 and 0 at
      // offset 15, so a stale high byte would be noticed too.
      bytes[c.offset] = static_cast<unsigned char>(c.word & 0xFF);
      bytes[c.offset + 1] = static_cast<unsigned char>(c.word >> 8);
    }
    const LineAnswer answer = run(c.words, directory.save_directory());
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.output, c.output);
    EXPECT_EQ(answer.error, "");
    // The flag tells a write from a successful answer that wrote nothing. With discovery=67 on
    // slot 3 the status is 0, yet the stored 70 stays, because the editor would already start from
    // 67.
    EXPECT_EQ(answer.changed, c.slot >= 0);
    EXPECT_EQ(testing::read_slot_files(directory), expected);
  }
}

// What cannot be used says what was wrong and what can be chosen, and nothing is written; the
// race's value is judged by the slot's own names, after the file was read.
struct RefusedCase {
  const char* what;
  std::vector<std::string> words;  // the folder follows unless `no_folder`
  // 2 when the words themselves cannot be used, 1 when they are sound but the slot has no file to
  // edit.
  int status;
  // Only the beginning of the message, compared up to this length, so a case may stop before a
  // long list of choices. "{dir}" is replaced by the save directory.
  std::string error;
  bool no_folder = false;
  bool empty_folder = false;  // run on a folder without slot files
};

const RefusedCase refused_cases[] = {
    {"a slot outside 0 to 3",
     {"--set", "4", "race=1"},
     2,
     "no slot \"4\"; the slots are 0, 1, 2 and 3"},
    {"a slot that is no number",
     {"--set", "one", "race=1"},
     2,
     "no slot \"one\"; the slots are 0, 1, 2 and 3"},
    {"an unknown field",
     {"--set", "0", "colour=red"},
     2,
     "no field \"colour\"; the fields are difficulty, race, discovery and treasury: varnhol --set "
     "SLOT FIELD=VALUE FOLDER"},
    // The nearest choices, a few at most, and how to see them all, in one line.
    {"a name no table holds",
     {"--set", "0", "difficulty=Emperors"},
     2,
     "no difficulty \"Emperors\"; did you mean 4 Emporer (or Emperor)? difficulty= lists every "
     "choice"},
    {"a number the editor cannot choose",
     {"--set", "0", "difficulty=5"},
     2,
     "no difficulty \"5\"; difficulty= lists every choice"},
    {"a number a typo away from two",
     {"--set", "0", "discovery=422"},
     2,
     "no discovery \"422\"; did you mean 22 Writing or 42 Pottery? discovery= lists every choice"},
    {"a name a typo away",
     {"--set", "0", "discovery=Bronse"},
     2,
     "no discovery \"Bronse\"; did you mean 17 Bronze Working? discovery= lists every choice"},
    // What the overview shows of a stored value outside the game's is not taken back.
    {"a technology the editor does not list",
     {"--set", "0", "discovery=68"},
     2,
     "no discovery \"68\"; discovery= lists every choice"},
    {"technology 0", {"--set", "0", "discovery=0"}, 2, "no discovery \"0\""},
    {"a negative target other than -1", {"--set", "0", "discovery=-2"}, 2, "no discovery \"-2\""},
    {"a second FIELD=VALUE where the folder starts",
     {"--set", "0", "difficulty=king", "race=germans"},
     2,
     "one FIELD=VALUE per --set; quote a value with blanks"},
    {"a prefix of several technologies",
     {"--set", "0", "discovery=Co"},
     2,
     "discovery \"Co\" could be 1 Code of Laws, 21 Computers, 37 Combustion, 43 Communism, 45 "
     "Construction or 64 Conscription; type more of the name, or its number"},
    {"a prefix of many technologies names a few",
     {"--set", "0", "discovery=c"},
     2,
     "discovery \"c\" could be 1 Code of Laws, 2 Currency, 21 Computers, 25 Ceremonial Burial, 36 "
     "Chemistry or 5 more; type more of the name, or its number"},
    {"a race name two civilizations share",
     {"--set", "0", "race=greeks"},
     2,
     "race \"greeks\" could be 4 Greeks or 5 Greeks; type more of the name, or its number"},
    {"a race the slot does not hold",
     {"--set", "0", "race=Mongols"},
     2,
     "no race \"Mongols\"; race= lists every choice"},
    {"a race number outside 0 to 7", {"--set", "0", "race=8"}, 2, "no race \"8\""},
    // A larger amount could read as debt in the game.
    {"a treasury above 32767",
     {"--set", "1", "treasury=32768"},
     2,
     "no treasury \"32768\"; a number from 0 to 32767"},
    {"a negative treasury", {"--set", "1", "treasury=-1"}, 2, "no treasury \"-1\"; a number from"},
    {"a treasury of many digits",
     {"--set", "1", "treasury=0000000001"},
     2,
     "no treasury \"0000000001\""},
    {"a treasury by a word", {"--set", "1", "treasury=lots"}, 2, "no treasury \"lots\""},
    {"escapes in a typed word",
     {"--set", "0", "colour\033[2J=1"},
     2,
     "no field \"colour\\033[2J\""},
    {"--set without a folder",
     {"--set", "0", "race=1"},
     2,
     "--set needs a folder: varnhol --set SLOT FIELD=VALUE FOLDER",
     true},
    {"--set without its words",
     {"--set", "0"},
     2,
     "--set needs a slot, FIELD=VALUE and a folder: varnhol --set SLOT FIELD=VALUE FOLDER",
     true},
    {"--list without a folder",
     {"--list"},
     2,
     "--list needs a folder: varnhol --list [--json] FOLDER",
     true},
    {"--list with blanks for a folder",
     {"--list", " ", " "},
     2,
     "--list needs a folder: varnhol --list [--json] FOLDER",
     true},
    {"--json alone", {"--json"}, 2, "--json goes with --list: varnhol --list [--json] FOLDER"},
    {"a mistyped option",
     {"--list", "--jsn"},
     2,
     "unknown option \"--jsn\" for --list; a folder that starts with - goes after --: varnhol "
     "--list [--json] FOLDER"},
    {"an option after --set's words",
     {"--set", "0", "race=1", "-x"},
     2,
     "unknown option \"-x\" for --set"},
    // The screens would create the file; a one-line edit creates nothing.
    {"a slot without a file",
     {"--set", "0", "difficulty=King"},
     1,
     "Path not found: {dir}CIVIL0.SVE (the slot has no file, and an edit from the command line "
     "creates none)",
     false,
     true},
};

TEST(LineSet, RefusesWhatItCannotUseAndWritesNothing) {
  for (const RefusedCase& c : refused_cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    if (!c.empty_folder) testing::write_slots(directory, four_slots);
    const SlotFiles before = testing::read_slot_files(directory);
    const std::vector<std::string> names_before = testing::listing(directory.path());
    const LineAnswer answer = c.no_folder ? answer_line_command(CommandWords::of_arguments(c.words))
                                          : run(c.words, directory.save_directory());
    const std::string error = with_folder(c.error, directory.save_directory());
    // The valid choices follow some messages; the start says what was wrong.
    EXPECT_EQ(answer.error.substr(0, error.size()), error) << answer.error;
    EXPECT_EQ(answer.error.find('\n'), std::string::npos) << answer.error;
    EXPECT_LE(answer.error.size(), 160u) << answer.error;
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.output, "");
    EXPECT_FALSE(answer.changed);
    EXPECT_EQ(testing::read_slot_files(directory), before);
    EXPECT_EQ(testing::listing(directory.path()), names_before);
  }
}

// FIELD= or FIELD alone lists every value the field takes, one per line, and writes nothing; the
// race's from the slot's own names.
TEST(LineSet, AFieldWithoutAValueListsItsChoices) {
  struct Case {
    std::string assignment;
    std::string lines;  // the whole output, or its end where `ending`
    bool ending = false;
  };
  const Case cases[] = {
      {"difficulty=", "0 Chief\n1 Lord\n2 Prince\n3 King\n4 Emporer (or Emperor)\n"},
      {"Difficulty", "0 Chief\n1 Lord\n2 Prince\n3 King\n4 Emporer (or Emperor)\n"},
      {"race",
       "0\n1 Babylonians\n2 Zulus\n3 Egyptians\n4 Greeks\n5 Greeks\n6 Indians\n7 Russians\n"},
      {"treasury=", "0 to 32767\n"},
      {"discovery=",
       "66 Fusion Power\n67 Future Technology\n-1 NOT DISCOVERING ANYTHING (or none)\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    TemporaryDirectory directory;
    testing::write_slots(directory, four_slots);
    const SlotFiles before = testing::read_slot_files(directory);
    const LineAnswer answer = run({"--set", "1", c.assignment}, directory.save_directory());
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.error, "");
    if (c.ending) {
      EXPECT_TRUE(answer.output.ends_with(c.lines)) << answer.output;
      EXPECT_EQ(std::count(answer.output.begin(), answer.output.end(), '\n'), 68);
    } else {
      EXPECT_EQ(answer.output, c.lines);
    }
    EXPECT_FALSE(answer.changed);
    EXPECT_EQ(testing::read_slot_files(directory), before);
  }
}

// What --list shows of each field is what --set then finds, and --set's word is what --list
// shows next: each field, there and back.
TEST(LineRoundTrip, ListSetListForEachField) {
  LocaleScope utf8("C.UTF-8");
  if (!utf8.active()) GTEST_SKIP() << "the C.UTF-8 locale is missing";
  struct Trip {
    std::string assignment;
    std::string line_after;
  };
  const Trip trips[] = {
      {"difficulty=Prince", "1\tCIVIL1.SVE\tPrince\tRamesses\tEgyptians\t4660\tPottery\n"},
      {"race=Indians", "1\tCIVIL1.SVE\tKing\tGandhi\tIndians\t9\tPottery\n"},
      {"discovery=Theory", "1\tCIVIL1.SVE\tKing\tRamesses\tEgyptians\t4660\tTheory of Gravity\n"},
      {"treasury=30000", "1\tCIVIL1.SVE\tKing\tRamesses\tEgyptians\t30000\tPottery\n"},
  };
  for (const Trip& trip : trips) {
    SCOPED_TRACE(trip.assignment);
    TemporaryDirectory directory;
    testing::write_slots(directory, four_slots);
    const std::string folder = directory.save_directory();
    ASSERT_EQ(run({"--list"}, folder).output, header + four_lines);
    const LineAnswer set = run({"--set", "1", trip.assignment}, folder);
    ASSERT_EQ(set.status, 0) << set.error;
    std::string expected = four_lines;
    const auto line = expected.find("1\tCIVIL1.SVE");
    expected.replace(line, expected.find('\n', line) + 1 - line, trip.line_after);
    EXPECT_EQ(run({"--list"}, folder).output, header + expected);
    // Setting it again finds nothing to change.
    EXPECT_NE(run({"--set", "1", trip.assignment}, folder).output.find("already"),
              std::string::npos);
  }
}

// The stored number `key` of slot `slot` in --list --json's output, read as JSON.
std::optional<long> json_number(const std::string& json, int slot, const std::string& key) {
  const testing::JsonRead read = testing::read_json(json);
  EXPECT_TRUE(read.value) << read.error;
  if (!read.value) return std::nullopt;
  for (const testing::JsonValue& object : read.value->items) {
    const testing::JsonValue* const number = object.member("slot");
    if (number == nullptr || number->text != std::to_string(slot)) continue;
    const testing::JsonValue* const value = object.member(key);
    if (value == nullptr || value->kind != testing::JsonValue::Kind::Number) return std::nullopt;
    return std::stol(value->text);
  }
  return std::nullopt;
}

// Every demo save's fields, as --list --json gives them, set by --set into the next slot: the
// listing then shows them there. Each value goes back as it was shown, the game's "not
// discovering" (-1) among them, except a treasury above the game's range, shown but refused.
TEST(LineRoundTrip, EveryDemoSavesFieldsThroughTheJsonListingAndBack) {
  struct Field {
    const char* word;  // of --set
    const char* key;   // of the JSON
  };
  // The race first: it selects the treasury word.
  constexpr Field fields[] = {{"race", "player_civilization"},
                              {"difficulty", "difficulty_level"},
                              {"discovery", "research_target"},
                              {"treasury", "treasury"}};
  TemporaryDirectory directory;
  demo::write_demo_saves(directory.path());
  const std::string folder = directory.save_directory();
  const std::string before = run({"--list", "--json"}, folder).output;
  for (int slot = 0; slot < 4; ++slot) {
    const int donor = (slot + 1) % 4;
    for (const Field& field : fields) {
      SCOPED_TRACE("slot " + std::to_string(slot) + " " + field.word);
      const auto value = json_number(before, donor, field.key);
      ASSERT_TRUE(value);
      const LineAnswer set =
          run({"--set", std::to_string(slot), field.word + ("=" + std::to_string(*value))}, folder);
      const std::string after = run({"--list", "--json"}, folder).output;
      if (*value > 32767) {
        EXPECT_EQ(set.status, 2);
        EXPECT_FALSE(set.changed);
        continue;
      }
      EXPECT_EQ(set.status, 0) << set.error;
      EXPECT_EQ(json_number(after, slot, field.key), value) << after;
      // And set again, it is already there.
      const LineAnswer again =
          run({"--set", std::to_string(slot), field.word + ("=" + std::to_string(*value))}, folder);
      EXPECT_NE(again.output.find("already"), std::string::npos) << again.output;
      EXPECT_EQ(run({"--list", "--json"}, folder).output, after);
    }
  }
}

// A text that names no folder and finds no slot file is said as read, before anything is opened
// or made; a prefix that finds one slot file, and a folder without saves, are taken as ever.
TEST(LineCommands, AFolderThatIsNotThereIsSaidAndNothingIsMade) {
  TemporaryDirectory directory;
  const std::string top = directory.save_directory();
  demo::write_file(top + "a file", {1, 2, 3});
  demo::write_file(top + "oldCIVIL2.SVE", demo::make_save(four_slots[0], 2));
  std::filesystem::create_directory(top + "empty");
  const std::vector<std::vector<std::string>> commands{
      {"--list"}, {"--list", "--json"}, {"--set", "2", "difficulty=king"}};
  for (const std::string& text : {top + "gone/", top + "gone", top + "a file", top + "a file/",
                                  top + "ol", top + "empty/gone/"}) {
    for (const auto& words : commands) {
      SCOPED_TRACE(words.front() + " " + text);
      const LineAnswer answer = run(words, text);
      EXPECT_EQ(answer.status, 1);
      EXPECT_EQ(answer.output, "");
      EXPECT_EQ(answer.error, "Path not found: " + text);
    }
  }
  // The prefix finds slot 2 only; --set edits it.
  EXPECT_EQ(run({"--list"}, top + "old").output,
            header +
                "0\t-\tno slot file\n1\t-\tno slot file\n"
                "2\tCIVIL2.SVE\tLord\tHammurabi\tBabylonians\t340\tMonarchy\n3\t-\tno slot file\n");
  EXPECT_EQ(run({"--set", "2", "difficulty=king"}, top + "old").output,
            "slot 2 difficulty: Lord -> King\n");
  // A folder without saves: four slots without a file, and nothing to edit.
  for (const std::string& text : {top + "empty", top + "empty/"}) {
    const LineAnswer list = run({"--list"}, text);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.output, header +
                               "0\t-\tno slot file\n1\t-\tno slot file\n"
                               "2\t-\tno slot file\n3\t-\tno slot file\n");
    const LineAnswer set = run({"--set", "2", "difficulty=king"}, text);
    EXPECT_EQ(set.status, 1);
    const std::string separator =
        this_systems_folder_rules().style == PathStyle::Windows ? "\\" : "/";
    const std::string save_directory = text.ends_with('/') ? text : text + separator;
    EXPECT_EQ(set.error, "Path not found: " + save_directory + "CIVIL2.SVE (" +
                             reason_text(Reason::NoFileToEdit) + ")");
  }
  EXPECT_EQ(testing::listing(directory.path()),
            (std::vector<std::string>{"a file", "empty", "oldCIVIL2.SVE"}));
  EXPECT_TRUE(testing::listing(top + "empty").empty());
}

// The words of a command line as each platform splits them, and the rest that is the folder.
struct WordsCase {
  const char* what;
  std::string text;
  std::vector<std::string> words;  // the words, taken one by one
  std::size_t taken;               // how many are taken before the rest
  // What rest() gives after those words: the text as typed, with quotes and backslashes still in
  // place.
  std::string rest;
};

// A backslash counts as an escape only in front of a quote. In a\\"b c" the two make one backslash
// and the quote opens, giving a\b c; in d\"e the quote is literal; in f\\g both stay. In "C:\My
// Saves\" the last quote is therefore literal and the quoting never closes, so the word swallows
// the trailing blanks. That is why a folder is taken with rest(), which leaves the text raw.
const WordsCase text_cases[] = {
    {"blanks and tabs between words",
     "--set  1\tdifficulty=King C:\\Saves\\",
     {"--set", "1", "difficulty=King", "C:\\Saves\\"},
     3,
     "C:\\Saves\\"},
    {"a quoted value with a blank",
     "--set 1 discovery=\"Bronze Working\" C:\\civ\\",
     {"--set", "1", "discovery=Bronze Working", "C:\\civ\\"},
     3,
     "C:\\civ\\"},
    {"the rest is raw, quotes and blanks kept",
     "--list \"C:\\My Saves\\\"  ",
     {"--list", "C:\\My Saves\"  "},
     1,
     "\"C:\\My Saves\\\"  "},
    {"backslashes before a quote",
     "a\\\\\"b c\" d\\\"e f\\\\g",
     {"a\\b c", "d\"e", "f\\\\g"},
     1,
     "d\\\"e f\\\\g"},
    {"a doubled quote inside quotes", "\"a\"\"b\" c", {"a\"b", "c"}, 1, "c"},
    {"an empty quoted word", "\"\" x", {"", "x"}, 1, "x"},
    {"nothing after the words", "--list ", {"--list"}, 1, ""},
};

TEST(CommandWords, TextIsSplitAsTheCRuntimeSplitsIt) {
  for (const WordsCase& c : text_cases) {
    SCOPED_TRACE(c.what);
    CommandWords all = CommandWords::of_text(c.text);
    // An empty quoted word is a value and not the end, so the loop goes on past "" and stops only
    // when next() has no word to give.
    std::vector<std::string> words;
    while (const auto word = all.next()) words.push_back(*word);
    EXPECT_EQ(words, c.words);
    // A second reader is needed because next() uses the words up, and the first one has reached
    // the end.
    CommandWords some = CommandWords::of_text(c.text);
    for (std::size_t i = 0; i < c.taken; ++i) some.next();
    EXPECT_EQ(some.rest(), c.rest);
  }
}

TEST(CommandWords, ArgumentsAreWordsAndTheRestIsJoinedAsTheScreensJoinIt) {
  // The last argument is empty but still gets its joining blank, which is why the rest ends in
  // "saves/ ". The blank inside the discovery's value does not split it, since arguments arrive
  // already divided.
  CommandWords words = CommandWords::of_arguments(
      {"--set", "1", "discovery=Bronze Working", "/home/me/my", "saves/", ""});
  EXPECT_EQ(words.next(), "--set");
  // Looking at a word leaves it in place: the next() that follows returns the same "1".
  EXPECT_EQ(words.peek(), "1");
  EXPECT_EQ(words.next(), "1");
  EXPECT_EQ(words.next(), "discovery=Bronze Working");
  EXPECT_EQ(words.rest(), "/home/me/my saves/ ");
  while (words.next()) {
  }
  EXPECT_EQ(words.rest(), "");
  // Asking again after the end still gives no word.
  EXPECT_EQ(words.next(), std::nullopt);
}

TEST(LineCommand, OnlyItsOptionsAsTheFirstWordAreLineCommands) {
  // Only the first word decides, and it must match an option whole, in any letter case. After "x/"
  // or "--" a later --list is part of the folder, "--lists" is no option, and an empty command
  // line is no line command.
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{"--list", "x/"}, true},  {{"--JSON"}, true},   {{"--Set"}, true}, {{"x/", "--list"}, false},
      {{"--", "--list"}, false}, {{"--lists"}, false}, {{}, false},
  };
  for (const auto& [arguments, line] : cases) {
    // The message must not call front() on the case without arguments, where the vector is empty
    // and the call would be undefined.
    EXPECT_EQ(is_line_command(CommandWords::of_arguments(arguments)), line)
        << (arguments.empty() ? "" : arguments.front());
  }
}

}  // namespace
}  // namespace varnhol
