// Whole journeys through the main loop on real slot files: one edit through the keys, then every
// byte of every slot file compared, and the overview that follows. Also q in the menu and in each
// editor, which must write nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "journey_support.hpp"
#include "shell/main_loop.hpp"

namespace varnhol {
namespace {

using testing::Bytes;
using testing::describe;
using testing::differing_offsets;
using testing::ScriptedConsole;
using testing::SlotFiles;
using testing::TemporaryDirectory;
using testing::trimmed_row;
namespace key = testing::key;

constexpr std::size_t full_length = 4096;

// The four demo slots with their random filler; the edited slot may get another research target
// and be cut short.
SlotFiles demo_files(int edited_slot, std::optional<std::int16_t> research_target,
                     std::size_t length) {
  SlotFiles files;
  for (int slot = 0; slot < 4; ++slot) {
    demo::SaveFields fields = demo::demo_slot(slot);
    if (slot == edited_slot && research_target) fields.research_target = *research_target;
    Bytes bytes = demo::make_save(fields, 2000 + static_cast<std::uint32_t>(slot), full_length);
    if (slot == edited_slot) bytes.resize(length);
    files[static_cast<std::size_t>(slot)] = bytes;
  }
  return files;
}

void expect_fresh_overview(const Grid& grid) {
  EXPECT_EQ(grid.at(1, 1), (Cell{16, highlight_foreground, highlight_background}));
  for (int row = 2; row <= 4; ++row) EXPECT_EQ(grid.at(row, 1), Cell{}) << "row " << row;
  EXPECT_EQ(trimmed_row(grid, 25), "[Enter] Selects the File, [\x18\x19] Moves pointer, [q] Quits");
}

struct EditCase {
  const char* name;
  int slot;
  std::optional<std::int16_t> research_target;  // in place of the demo slot's
  std::size_t length;
  std::vector<KeyText> keys;  // from the first overview to q on the overview after the edit
  int offset;
  std::uint16_t word;  // what the field holds afterwards
  std::size_t length_after;
  std::string line;    // the slot's overview line afterwards
  bool writes = true;  // false for a value confirmed unchanged, which writes nothing
};

std::vector<KeyText> times(int count, KeyText key) {
  return std::vector<KeyText>(static_cast<std::size_t>(count), key);
}

std::vector<KeyText> keys(std::initializer_list<std::vector<KeyText>> parts) {
  std::vector<KeyText> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The overview's keys that choose a slot, and the menu's that choose a row.
std::vector<KeyText> choose(int slot, int menu_row) {
  return keys(
      {times(slot, key::down), {key::enter}, times(menu_row - 10, key::down), {key::enter}});
}

// Demo slots: 0 Lord, Babbage of the Babylonians, Monarchy (5); 1 King, Ramesses of the Egyptians,
// Pottery (42); 2 Chief, Ménélik of the Zulus, FF FF; 3 Emporer, Stalin of the Russians, 67.
const EditCase edit_cases[] = {
    {"DifficultyThreeIntoSlotTwo", 2, std::nullopt, full_length,
     keys({choose(2, 10), times(3, key::down), {key::enter, key::q}}), 10, 3, full_length,
     "  King M\x82n\x82lik of the Zulus, has $ 500 , discovering NOT DISCOVERING ANYTHING"},
    {"RaceToCivilizationFive", 1, std::nullopt, full_length,
     keys({choose(1, 11), {key::down, key::P, key::enter, key::q}}), 2, 5, full_length,
     "  King Alexander of the Greeks, has $ 55 , discovering Pottery"},
    {"DiscoveryToTechnologyTwelve", 0, std::nullopt, full_length,
     keys({choose(0, 12), times(7, key::down), {key::enter, key::q}}), 14, 12, full_length,
     "  Lord Babbage of the Babylonians, has $ 340 , discovering Engineering"},
    // 300 is 2C 01: both bytes change. The highlight starts on 67 and wraps to 1.
    {"DiscoveryFromAboveTheList", 0, 300, full_length,
     keys({choose(0, 12), times(12, key::down), {key::enter, key::q}}), 14, 12, full_length,
     "  Lord Babbage of the Babylonians, has $ 340 , discovering Engineering"},
    // A start value confirmed unchanged writes nothing: the word stays as stored, also where
    // the editor showed it as 67 or 68.
    {"NegativeTargetConfirmedAtOnce", 2, std::nullopt, full_length,
     keys({choose(2, 12), {key::enter, key::q}}), 14, 0xFFFF, full_length,
     "  Chief M\x82n\x82lik of the Zulus, has $ 500 , discovering NOT DISCOVERING ANYTHING", false},
    {"TargetAboveTheListConfirmedAtOnce", 3, 300, full_length,
     keys({choose(3, 12), {key::enter, key::q}}), 14, 300, full_length,
     "  Emporer Stalin of the Russians, has $ 65535 , discovering Future Technology", false},
    {"TargetAboveTheListLeftAndReturnedTo", 3, 300, full_length,
     keys({choose(3, 12), {key::down, key::up, key::escape, key::enter, key::q}}), 14, 300,
     full_length, "  Emporer Stalin of the Russians, has $ 65535 , discovering Future Technology",
     false},
    {"DifficultyConfirmedAtOnce", 1, std::nullopt, full_length,
     keys({choose(1, 10), {key::enter, key::q}}), 10, 3, full_length,
     "  King Ramesses of the Egyptians, has $ 4660 , discovering Pottery", false},
    {"RaceConfirmedAtOnce", 0, std::nullopt, full_length,
     keys({choose(0, 11), {key::enter, key::q}}), 2, 1, full_length,
     "  Lord Babbage of the Babylonians, has $ 340 , discovering Monarchy", false},
    // Five bytes: the player civilization (3) is there, everything from offset 5 on reads as zero.
    {"ShortFileGrowsToTheResearchTarget", 1, std::nullopt, 5,
     keys({choose(1, 12), times(12, key::down), {key::enter, key::q}}), 14, 12, 16,
     "  Chief  of the , has $ 0 , discovering Engineering"},
    {"ShortFileConfirmedAtOnceKeepsItsLength", 1, std::nullopt, 5,
     keys({choose(1, 12), {key::enter, key::q}}), 14, 0, 5,
     "  Chief  of the , has $ 0 , discovering", false},
};

void PrintTo(const EditCase& edit, std::ostream* out) { *out << edit.name; }

class EditJourney : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditJourney, ChangesExactlyTheEditedWordAndShowsIt) {
  const EditCase& edit = GetParam();
  SCOPED_TRACE("keys: " + describe(edit.keys));
  TemporaryDirectory directory;
  const SlotFiles before = demo_files(edit.slot, edit.research_target, edit.length);
  testing::write_slot_files(directory, before);
  for (int slot = 0; slot < 4; ++slot) testing::mark_unwritten(directory.slot_path(slot));

  Grid grid;
  ScriptedConsole keyboard(edit.keys);
  RunState state{directory.save_directory()};
  ASSERT_NO_THROW(run_main_loop(grid, keyboard, state));
  EXPECT_TRUE(keyboard.all_keys_used());

  const SlotFiles after = testing::read_slot_files(directory);
  for (int slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    const Bytes& old_bytes = *before[static_cast<std::size_t>(slot)];
    const bool written = slot == edit.slot && edit.writes;
    const Bytes expected =
        written ? testing::with_word(old_bytes, static_cast<std::size_t>(edit.offset), edit.word)
                : old_bytes;
    ASSERT_TRUE(after[static_cast<std::size_t>(slot)]);
    const Bytes& new_bytes = *after[static_cast<std::size_t>(slot)];
    EXPECT_EQ(new_bytes.size(), expected.size());
    EXPECT_EQ(differing_offsets(expected, new_bytes), std::vector<std::size_t>{});
    EXPECT_EQ(testing::written_since_marked(directory.slot_path(slot)), written);
  }
  EXPECT_EQ(after[static_cast<std::size_t>(edit.slot)]->size(), edit.length_after);

  const Grid& overview = keyboard.screens().back();
  // Column 1 holds the pointer on slot 0's row.
  EXPECT_EQ(trimmed_row(overview, edit.slot + 1).substr(1), edit.line.substr(1));
  expect_fresh_overview(overview);
}

INSTANTIATE_TEST_SUITE_P(Journeys, EditJourney, ::testing::ValuesIn(edit_cases),
                         [](const auto& test) { return std::string(test.param.name); });

struct QuitCase {
  const char* name;
  std::vector<KeyText> keys;
};

// Slots 0 and 1 hold demo saves, 2 and 3 have no file.
const QuitCase quit_cases[] = {
    {"OnTheOverview", {key::down, key::q}},
    {"InTheMenu", {key::enter, key::q}},
    {"InTheMenuAfterMoving", {key::down, key::enter, key::down, key::down, key::q}},
    {"InTheDifficultyChange", keys({choose(0, 10), {key::down, key::down, key::q}})},
    {"InTheDifficultyChangeAtOnce", keys({choose(1, 10), {key::q}})},
    {"InTheRaceChange", keys({choose(1, 11), {key::up, key::q}})},
    {"InTheRaceChangeAtOnce", keys({choose(0, 11), {key::q}})},
    {"InTheDiscoveryChange", keys({choose(0, 12), {key::down, key::down, key::q}})},
    {"InTheDiscoveryChangeAtOnce", keys({choose(1, 12), {key::q}})},
    {"InTheDiscoveryChangeOfAnEmptySlot", keys({choose(2, 12), {key::up, key::q}})},
};

void PrintTo(const QuitCase& quit, std::ostream* out) { *out << quit.name; }

class QuitJourney : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitJourney, WritesNothing) {
  const QuitCase& quit = GetParam();
  SCOPED_TRACE("keys: " + describe(quit.keys));
  TemporaryDirectory directory;
  SlotFiles before = demo_files(-1, {}, full_length);
  before[2].reset();
  before[3].reset();
  testing::write_slot_files(directory, before);
  for (int slot = 0; slot < 2; ++slot) testing::mark_unwritten(directory.slot_path(slot));

  Grid grid;
  ScriptedConsole keyboard(quit.keys);
  RunState state{directory.save_directory()};
  ASSERT_NO_THROW(run_main_loop(grid, keyboard, state));
  EXPECT_TRUE(keyboard.all_keys_used());

  const SlotFiles after = testing::read_slot_files(directory);
  for (int slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    ASSERT_TRUE(after[static_cast<std::size_t>(slot)]);
    EXPECT_EQ(differing_offsets(*before[static_cast<std::size_t>(slot)],
                                *after[static_cast<std::size_t>(slot)]),
              std::vector<std::size_t>{});
    EXPECT_FALSE(testing::written_since_marked(directory.slot_path(slot)));
  }
  // The overview created the missing slot files, empty; nothing else appeared.
  for (int slot = 2; slot < 4; ++slot) {
    ASSERT_TRUE(after[static_cast<std::size_t>(slot)]) << "slot " << slot;
    EXPECT_EQ(after[static_cast<std::size_t>(slot)]->size(), 0u) << "slot " << slot;
  }
  EXPECT_EQ(testing::listing(directory.path()),
            (std::vector<std::string>{"CIVIL0.SVE", "CIVIL1.SVE", "CIVIL2.SVE", "CIVIL3.SVE"}));
}

INSTANTIATE_TEST_SUITE_P(Journeys, QuitJourney, ::testing::ValuesIn(quit_cases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace varnhol
