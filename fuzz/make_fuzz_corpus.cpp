// make-fuzz-corpus DIR: writes the slot file fuzzer's seed corpus into DIR (made if missing).
// Synthetic saves: lengths at which the reads change course (nothing, half a word, the words but
// no names, names cut short, every field exactly), values just outside their tables, names that
// fill their fields with bytes of many values, and full-length saves.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "demo_saves.hpp"

namespace {

using varnhol::demo::demo_slot;
using varnhol::demo::SaveFields;

struct Seed {
  const char* name;
  SaveFields fields;
  std::size_t length;
  std::uint32_t filler_seed;
};

SaveFields with_words(int slot, std::int16_t player, std::int16_t level, std::int16_t research) {
  SaveFields fields = demo_slot(slot);
  fields.player_civilization = player;
  fields.difficulty_level = level;
  fields.research_target = research;
  return fields;
}

// Every name as long as its field, so no name ends with a zero byte; the bytes run through 208
// different values from 1 to 255.
SaveFields with_full_names() {
  SaveFields fields = with_words(0, 6, 2, 68);
  int k = 0;
  const auto next_bytes = [&k](std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i, ++k) text += static_cast<char>(1 + k * 7 % 255);
    return text;
  };
  for (auto& civilization : fields.civilizations) {
    civilization.leader_name = next_bytes(14);
    civilization.civilization_name = next_bytes(12);
  }
  return fields;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make-fuzz-corpus DIRECTORY\n", stderr);
    return 2;
  }
  if (::mkdir(argv[1], 0777) != 0 && errno != EEXIST) {
    std::perror(argv[1]);
    return 1;
  }
  // The two demo saves are the ones make-demo-saves writes (same fields, same filler).
  const std::vector<Seed> seeds = {
      {"length-0", demo_slot(0), 0, 2000},
      {"length-1", demo_slot(1), 1, 2001},
      {"length-11", demo_slot(3), 11, 2002},
      {"length-16", demo_slot(1), 16, 2003},
      {"length-100", demo_slot(2), 100, 2004},
      {"length-200", demo_slot(0), 200, 2005},
      {"length-327", demo_slot(3), 327, 2006},
      {"length-328", demo_slot(1), 328, 2007},
      {"demo-slot-0", demo_slot(0), 4096, 1000},
      {"demo-slot-2", demo_slot(2), 4096, 1002},
      {"player-8", with_words(1, 8, 1, 5), 328, 2008},
      {"player-minus-1", with_words(2, -1, 1, 5), 1000, 2009},
      {"level-5-research-32767", with_words(3, 2, 5, 32767), 328, 2010},
      {"level-minus-1", with_words(0, 4, -1, -32768), 500, 2011},
      {"full-names", with_full_names(), 328, 2012},
      {"length-65536", demo_slot(3), 65536, 2013},
  };
  try {
    for (const Seed& entry : seeds) {
      varnhol::demo::write_file(
          std::string(argv[1]) + "/" + entry.name,
          varnhol::demo::make_save(entry.fields, entry.filler_seed, entry.length));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-fuzz-corpus: %s\n", error.what());
    return 1;
  }
  return 0;
}
