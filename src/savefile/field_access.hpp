// The accesses to a saved game. Each builds the slot file name, opens the file, reads or writes
// at fixed offsets and closes it again before it returns; nothing read is kept or cached. All
// accesses of one screen share that screen's SaveFolder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "savefile/slot_file.hpp"
#include "tables/reference_tables.hpp"

namespace varnhol {

// Offsets (from 0) of the three words that Varnhol edits.
inline constexpr int player_civilization_offset = 2;
inline constexpr int difficulty_level_offset = 10;
inline constexpr int research_target_offset = 14;

// The words every summary read takes, in this order, before the player civilization's treasury:
// the word of each edit at a fixed offset is among them.
inline constexpr std::array summary_word_offsets{player_civilization_offset,
                                                 difficulty_level_offset, research_target_offset};

inline constexpr int leader_name_size = 14;
inline constexpr int civilization_name_size = 12;

// A word as an access found it in the file.
struct StoredWord {
  int offset = 0;
  std::int16_t value = 0;
  friend bool operator==(const StoredWord&, const StoredWord&) = default;
};

// The slot file an access read, which file it was and how it was then: what the write-back must
// find again. `words` are the words the summary read found, which are the words every edit
// changes (its own field and the player civilization, which says where the treasury lies).
struct SeenFile {
  std::string path;
  FileIdentity identity;
  FileState state;
  std::vector<StoredWord> words;
};

// The word at `offset` as `seen` holds it; nothing where the read did not take that word.
std::optional<std::int16_t> stored_word(const SeenFile& seen, int offset);

struct Summary {
  std::int16_t player_civilization = 0;
  std::int16_t difficulty_level = 0;
  std::int16_t research_target = 0;
  std::uint16_t treasury = 0;
  SeenFile file;

  // The word stored at `offset`, found among the words the read took (summary_word_offsets and
  // the player civilization's treasury), so that an edit's start needs no member of its own.
  // Another offset throws Failure(SubscriptOutOfRange).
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

// A slot for a one-line edit: read through the open that its write then goes through.
struct SlotForEdit {
  SlotFile file;
  SlotReading reading;
};

// Nothing when the slot has no file; otherwise as slot_reading, through
// SlotFile::open_for_editing, which creates nothing.
std::optional<SlotForEdit> slot_for_edit(SaveFolder& folder, int slot, bool with_race_list);

// One word at `offset`, in place, synced and closed; every step checked. The slot file is opened
// without creating it and written only if it is still the file `seen`, as it was then: the same
// file (else Failure(PathFileAccessError) names it replaced or removed), the same length, times
// and words (else it was changed by another program). Nothing is written when either differs.
// After the write, the name must still reach the file written: where another program replaced or
// removed it meanwhile, the failure says the edit went into that file.
void field_write(SaveFolder& folder, int slot, const SeenFile& seen, int offset,
                 std::int16_t value);
// The same through a file the caller read `seen` from and kept open.
void field_write(SlotFile file, const SeenFile& seen, int offset, std::int16_t value);

}  // namespace varnhol
