/*
 * Lets a test read or write a slot in one call, given just the save directory's path. Each access
 * builds its own SaveFolder, so no folder object is shared between calls. A write first gathers
 * the slot's seen state, and an expected failure can be caught as a value.
 */
#include "savefile_helpers.hpp"

#include <filesystem>

#include "demo_saves.hpp"

namespace varnhol::testing {

Bytes filler_save(std::uint32_t seed, std::size_t length) {
  return demo::make_save(demo::demo_slot(0), seed, length);
}

Summary summary_read(const std::string& save_directory, int slot) {
  SaveFolder folder(save_directory);
  return varnhol::summary_read(folder, slot);
}

Names name_read(const std::string& save_directory, int slot, int civilization) {
  SaveFolder folder(save_directory);
  return varnhol::name_read(folder, slot, civilization);
}

RaceList race_list_read(const std::string& save_directory, int slot) {
  SaveFolder folder(save_directory);
  return varnhol::race_list_read(folder, slot);
}

SeenFile seen_file(const std::string& save_directory, int slot) {
  SaveFolder folder(save_directory);
  try {
    return varnhol::summary_read(folder, slot).file;
  } catch (const Failure& failure) {
    // Only this kind leads to the fallback below; every other failure goes on to the test.
    if (failure.kind() != FailureKind::SubscriptOutOfRange) throw;
  }
  // A player civilization without a treasury: the words before it, as the summary read took them.
  const SlotFile file = SlotFile::open(folder, slot);
  SeenFile seen{file.path(), file.identity(), file.state(), {}};
  for (const int offset :
       {player_civilization_offset, difficulty_level_offset, research_target_offset}) {
    seen.words.push_back({offset, file.read_word(offset)});
  }
  return seen;
}

// The seen state is taken right before the write, so a test of an outdated one must pass its own
// SeenFile to varnhol::field_write.
void field_write(const std::string& save_directory, int slot, int offset, std::int16_t value) {
  const SeenFile seen = seen_file(save_directory, slot);
  SaveFolder folder(save_directory);
  varnhol::field_write(folder, slot, seen, offset, value);
}

std::optional<Failure> failure_of(const std::function<void()>& access) {
  try {
    access();
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

}  // namespace varnhol::testing
