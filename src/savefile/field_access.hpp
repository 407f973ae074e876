// The accesses to a saved game. Each builds the slot file name, opens the file, reads or writes
// at fixed offsets and closes it again before it returns; nothing read is kept or cached. All
// accesses of one screen share that screen's SaveFolder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "savefile/slot_file.hpp"
#include "tables/reference_tables.hpp"

namespace varnhol {

// Offsets (from 0) of the three words that Varnhol edits.
inline constexpr int player_civilization_offset = 2;
inline constexpr int difficulty_level_offset = 10;
inline constexpr int research_target_offset = 14;

inline constexpr int leader_name_size = 14;
inline constexpr int civilization_name_size = 12;

// The slot file an access read, and which file it was: what the write-back must find again.
struct SeenFile {
  std::string path;
  FileIdentity identity;
};

struct Summary {
  std::int16_t player_civilization = 0;
  std::int16_t difficulty_level = 0;
  std::int16_t research_target = 0;
  std::uint16_t treasury = 0;
  SeenFile file;

  // The word stored at `offset`, of the words read: 2, 10, 14 and the player civilization's
  // treasury. Another offset throws Failure(SubscriptOutOfRange).
  std::int16_t word_at(int offset) const;
};

struct Names {
  std::string leader_name;
  std::string civilization_name;
};

// The race change's list: entries 1 to 7 are civilization names read from the file, entry 0 is
// never read and stays empty.
using RaceList = std::array<std::string, civilization_count>;

// The research target kept within the technology-name table: above 66 gives 67, negative 68.
int adjusted_research_target(std::int16_t research_target);

// The difficulty name of a level read from `file`. A level outside the table throws
// Failure(SubscriptOutOfRange) naming the file and the level.
std::string_view difficulty_name_of(const SeenFile& file, int level);

// Player civilization, difficulty level and research target, then the player civilization's
// treasury. A player civilization outside 0 to 7 throws Failure(SubscriptOutOfRange) naming the
// slot file and the value.
Summary summary_read(SaveFolder& folder, int slot);

// Leader name and civilization name of civilization `civilization`.
Names name_read(SaveFolder& folder, int slot, int civilization);

// Civilization names of civilizations 1 to 7.
RaceList race_list_read(SaveFolder& folder, int slot);

// A slot as one access reads it for a listing or a one-line edit: opened for reading only, so that
// nothing is created, written or even opened for writing.
struct SlotReading {
  Summary summary;
  Names names;         // of the player civilization
  RaceList race_list;  // read only when asked for; empty otherwise
};

// Nothing when the slot has no file. Otherwise the summary, with summary_read's check of the
// player civilization, and the names; every refusal throws as the other reads do.
std::optional<SlotReading> slot_reading(SaveFolder& folder, int slot, bool with_race_list);

// One word at `offset`, in place, synced and closed; every step checked. The slot file is opened
// without creating it and written only if it is still the file `seen`; otherwise nothing is
// written and Failure(PathFileAccessError) names `seen` as replaced or removed.
void field_write(SaveFolder& folder, int slot, const SeenFile& seen, int offset,
                 std::int16_t value);

}  // namespace varnhol
