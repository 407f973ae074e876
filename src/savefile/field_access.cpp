/*
 * Turns a slot file into summaries and names, and writes a single word back only while the file
 * still matches what was read. A summary carries a SeenFile: the path, identity and state of the
 * file, and each word read for the summary with its offset. That record travels with the edit, and
 * field_write compares it with the file before writing. The other readers open the file for one
 * call, whereas slot_for_edit hands it on still open for the field_write overload that takes a
 * file.
 */
#include "savefile/field_access.hpp"

#include <optional>
#include <utility>

#include "savefile/slot_file.hpp"
#include "tables/failure.hpp"

namespace varnhol {

// The result lies in 0 to 68: a stored 100 becomes 67, a stored -1 becomes 68, and 0 to 66 stay as
// they are.
int adjusted_research_target(std::int16_t research_target) {
  if (research_target > 66) return 67;
  if (research_target < 0) return 68;
  return research_target;
}

std::string_view difficulty_name_of(const SeenFile& file, int level) {
  if (level < 0 || level >= difficulty_count) {
    throw Failure(FailureKind::SubscriptOutOfRange, file.path, Reason::DifficultyLevel,
                  std::to_string(level));
  }
  return difficulty_name(level);
}

// Answers from the words recorded at reading, not from the file; an offset that was never recorded
// throws.
std::int16_t Summary::word_at(int offset) const {
  const std::optional<std::int16_t> word = stored_word(file, offset);
  if (!word) throw Failure(FailureKind::SubscriptOutOfRange);
  return *word;
}

namespace {

Summary summary_of(const SlotFile& file) {
  Summary summary;
  summary.file = {file.path(), file.identity(), file.state(), {}};
  // Reads and records in one step, so that a value the summary rests on is compared again before a
  // write.
  const auto word_at = [&](int offset) {
    const std::int16_t value = file.read_word(offset);
    summary.file.words.push_back({offset, value});
    return value;
  };
  // Has to run before the three lookups below, which search this record and throw for an offset it
  // lacks.
  for (const int offset : summary_word_offsets) word_at(offset);
  summary.player_civilization = summary.word_at(player_civilization_offset);
  summary.difficulty_level = summary.word_at(difficulty_level_offset);
  summary.research_target = summary.word_at(research_target_offset);
  // The treasury's place depends on the civilization, so the number is checked before it selects a
  // position.
  if (summary.player_civilization < 0 || summary.player_civilization >= civilization_count) {
    throw Failure(FailureKind::SubscriptOutOfRange, file.path(), Reason::PlayerCivilization,
                  std::to_string(summary.player_civilization));
  }
  // The table holds positions counted from 1.
  const int treasury_offset = treasury_position(summary.player_civilization) - 1;
  // Recorded only now because its offset was unknown until here; the cast makes a stored -1 a
  // treasury of 65535.
  summary.treasury = static_cast<std::uint16_t>(word_at(treasury_offset));
  return summary;
}

Names names_of(const SlotFile& file, int civilization) {
  Names names;
  names.leader_name = file.read_text(leader_name_offset(civilization), leader_name_size);
  names.civilization_name =
      file.read_text(civilization_name_offset(civilization), civilization_name_size);
  return names;
}

RaceList race_list_of(const SlotFile& file) {
  RaceList list;
  // Starts at 1, so entry 0 keeps its initial empty value.
  for (int civilization = 1; civilization < civilization_count; ++civilization) {
    list[static_cast<std::size_t>(civilization)] =
        file.read_text(civilization_name_offset(civilization), civilization_name_size);
  }
  return list;
}

}  // namespace

Summary summary_read(SaveFolder& folder, int slot) {
  return summary_of(SlotFile::open(folder, slot));
}

Names name_read(SaveFolder& folder, int slot, int civilization) {
  return names_of(SlotFile::open(folder, slot), civilization);
}

RaceList race_list_read(SaveFolder& folder, int slot) {
  return race_list_of(SlotFile::open(folder, slot));
}

std::optional<SlotReading> slot_reading(SaveFolder& folder, int slot, bool with_race_list) {
  const std::optional<SlotFile> file = SlotFile::open_for_reading(folder, slot);
  if (!file) return std::nullopt;
  SlotReading reading;
  reading.summary = summary_of(*file);
  // The summary comes first: it supplies the civilization and has already rejected one out of
  // range.
  reading.names = names_of(*file, reading.summary.player_civilization);
  if (with_race_list) reading.race_list = race_list_of(*file);
  return reading;
}

std::optional<SlotForEdit> slot_for_edit(SaveFolder& folder, int slot, bool with_race_list) {
  std::optional<SlotFile> file = SlotFile::open_for_editing(folder, slot);
  if (!file) return std::nullopt;
  SlotReading reading;
  reading.summary = summary_of(*file);
  reading.names = names_of(*file, reading.summary.player_civilization);
  if (with_race_list) reading.race_list = race_list_of(*file);
  // The file moves out together with its reading, so a later write goes through the same open
  // file.
  return SlotForEdit{std::move(*file), std::move(reading)};
}

std::optional<std::int16_t> stored_word(const SeenFile& seen, int offset) {
  for (const StoredWord& word : seen.words) {
    if (word.offset == offset) return word.value;
  }
  return std::nullopt;
}

void field_write(SaveFolder& folder, int slot, const SeenFile& seen, int offset,
                 std::int16_t value) {
  // A word meant for the file the user saw goes into no other: not into a file that was renamed
  // over it, nor into a stub created where it was deleted.
  std::optional<SlotFile> opened = SlotFile::open_existing(folder, slot);
  if (!opened || opened->identity() != seen.identity) {
    throw Failure(FailureKind::PathFileAccessError, seen.path, Reason::ReplacedOrRemoved);
  }
  field_write(std::move(*opened), seen, offset, value);
}

void field_write(SlotFile file, const SeenFile& seen, int offset, std::int16_t value) {
  file.check_writable();
  // Nor into the same file as another program left it: a word computed from what the user saw
  // would overwrite that program's, and the edit would report a value that was no longer there.
  // A file made anew at a freed number shows here too, by its later change time.
  bool as_seen = file.state() == seen.state;
  // The recorded words are compared as well as the state; after the first mismatch no further word
  // is read.
  for (const StoredWord& word : seen.words) {
    as_seen = as_seen && file.read_word(word.offset) == word.value;
  }
  if (!as_seen)
    throw Failure(FailureKind::PathFileAccessError, seen.path, Reason::ChangedMeanwhile);
  file.write_word(offset, value);
  // Asked after the write and before the close: if the name now belongs to another file, the word
  // went into the old one, and the edit is reported as failed although the write took place.
  const bool held = file.name_holds_this_file();
  file.close();
  if (!held) throw Failure(FailureKind::PathFileAccessError, seen.path, Reason::WentIntoReplaced);
}

}  // namespace varnhol
