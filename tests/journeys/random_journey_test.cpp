// Thousands of random journeys through the main loop on real slot files: random saves in the four
// slots (short, empty and missing files, names of any bytes, now and then a player civilization or
// difficulty level outside its table) and random keys. A model of the cycle, worked out from the
// keys alone, says at every key wait what each file must hold and which files were written since
// the wait before; the real run must agree at every wait and after its end.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "journey_support.hpp"
#include "shell/main_loop.hpp"
#include "tables/failure.hpp"

namespace varnhol {
namespace {

using testing::Bytes;
using testing::describe;
using testing::SlotFiles;
using testing::TemporaryDirectory;
namespace key = testing::key;

constexpr std::uint32_t default_seed = 20240605;
constexpr int default_journeys = 4000;

// The slot files at one key wait or after the end: their sizes, which were written or created
// since the observation before, and their bytes. The real run reads the bytes of the files written
// since, and of all files after the end; a write anywhere else shows as a write.
struct Observation {
  std::array<std::optional<std::size_t>, 4> sizes;
  std::array<bool, 4> written{};
  SlotFiles files;
};

enum class Ending { Quit, OutOfRange, ScriptEnded };

const char* name_of(Ending ending) {
  switch (ending) {
    case Ending::Quit: return "q";
    case Ending::OutOfRange: return "Subscript out of range";
    default: return "keys ran out";
  }
}

// ---- Random journeys ----

std::uint8_t random_byte(std::mt19937& random) { return static_cast<std::uint8_t>(random()); }

int uniform(std::mt19937& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

std::string random_name(std::mt19937& random, int longest) {
  std::string name(static_cast<std::size_t>(uniform(random, 0, longest)), '\0');
  for (char& c : name) c = static_cast<char>(random_byte(random));
  return name;
}

std::optional<Bytes> random_save(std::mt19937& random) {
  if (uniform(random, 0, 9) == 0) return std::nullopt;
  demo::SaveFields fields;
  fields.player_civilization = static_cast<std::int16_t>(uniform(random, 0, 7));
  fields.difficulty_level = static_cast<std::int16_t>(uniform(random, 0, 4));
  const int target_kind = uniform(random, 0, 9);
  fields.research_target =
      static_cast<std::int16_t>(target_kind < 5   ? uniform(random, 0, 68)
                                : target_kind < 7 ? -1
                                                  : uniform(random, -32768, 32767));
  // Now and then a value outside its table, which must stop the overview.
  const int odd = uniform(random, 0, 39);
  if (odd == 0) {
    fields.player_civilization = static_cast<std::int16_t>(
        uniform(random, 0, 1) ? uniform(random, 8, 32767) : uniform(random, -32768, -1));
  } else if (odd == 1) {
    fields.difficulty_level = static_cast<std::int16_t>(
        uniform(random, 0, 1) ? uniform(random, 5, 32767) : uniform(random, -32768, -1));
  }
  for (auto& civilization : fields.civilizations) {
    civilization.leader_name = random_name(random, 14);
    civilization.civilization_name = random_name(random, 12);
    civilization.treasury = static_cast<std::uint16_t>(uniform(random, 0, 65535));
  }
  // Short files cut through the three words, middling ones through the names and treasuries.
  const int length_kind = uniform(random, 0, 9);
  const std::size_t length =
      static_cast<std::size_t>(length_kind == 0  ? 0
                               : length_kind < 4 ? uniform(random, 1, 17)
                               : length_kind < 6 ? uniform(random, 18, 330)
                                                 : uniform(random, 331, 600));
  Bytes bytes = demo::make_save(fields, static_cast<std::uint32_t>(random()), 600);
  bytes.resize(length);
  return bytes;
}

// `enter` in 100 of the keys are Enter: few make long walks through the lists (the menu's third
// row, the far end of the discoveries), many make many short edits.
KeyText random_key(std::mt19937& random, int enter) {
  const int pick = uniform(random, 0, 99);
  if (pick < enter) return key::enter;
  if (pick < enter + 2) return key::q;
  const int other = uniform(random, 0, 99);
  if (other < 26) return key::up;
  if (other < 52) return key::down;
  if (other < 58) return key::H;
  if (other < 64) return key::P;
  if (other < 69) return key::Q;
  if (other < 74) return key::left;
  if (other < 79) return key::escape;
  if (other < 84) return key::f1;
  if (other < 92) return KeyText::ordinary(random_byte(random));
  return KeyText::extended(random_byte(random));
}

// ---- The model ----

std::int16_t word_at(const Bytes& bytes, std::size_t offset) {
  const unsigned low = offset < bytes.size() ? bytes[offset] : 0;
  const unsigned high = offset + 1 < bytes.size() ? bytes[offset + 1] : 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

struct Tally {
  int journeys = 0;
  int write_backs[3] = {};  // difficulty, race, discovery
  int unchanged_write_backs = 0;
  int grown_files = 0;
  int created_files = 0;
  int endings[3] = {};
};

class Model {
 public:
  Model(SlotFiles files, const std::vector<KeyText>& keys, Tally& tally)
      : files_(std::move(files)), keys_(keys), tally_(tally) {}

  Ending run() {
    for (;;) {
      for (std::size_t slot = 0; slot < 4; ++slot) {
        if (!files_[slot]) {
          files_[slot] = Bytes{};
          written_[slot] = true;
          ++tally_.created_files;
        }
        const std::int16_t civilization = word_at(*files_[slot], 2);
        const std::int16_t level = word_at(*files_[slot], 10);
        if (civilization < 0 || civilization > 7 || level < 0 || level > 4)
          return end(Ending::OutOfRange);
      }
      const auto slot = select(0, 3, 0, false);
      if (!slot) return end(ending_);
      const auto row = select(10, 12, 10, false);
      if (!row) return end(ending_);

      const std::size_t offset = *row == 10 ? 10 : *row == 11 ? 2 : 14;
      Bytes& file = *files_[static_cast<std::size_t>(*slot)];
      const std::int16_t stored = word_at(file, offset);
      const int start = *row != 12 ? stored : stored > 66 ? 67 : stored < 0 ? 68 : stored;
      const auto chosen = *row == 10   ? select(0, 4, start, false)
                          : *row == 11 ? select(0, 7, start, false)
                                       : select(1, 67, start, true);
      if (!chosen) return end(ending_);

      ++tally_.write_backs[*row - 10];
      // A value confirmed unchanged writes nothing at all.
      if (*chosen == start) {
        ++tally_.unchanged_write_backs;
        continue;
      }
      if (file.size() < offset + 2) ++tally_.grown_files;
      file = testing::with_word(file, offset, static_cast<std::uint16_t>(*chosen));
      written_[static_cast<std::size_t>(*slot)] = true;
    }
  }

  const std::vector<Observation>& observations() const { return observations_; }

 private:
  // A pointer selection: the chosen index, or nothing when q or the end of the keys ended it.
  std::optional<int> select(int lowest, int highest, int start, bool wraps) {
    int current = start;
    for (;;) {
      observe();
      if (next_ == keys_.size()) {
        ending_ = Ending::ScriptEnded;
        return std::nullopt;
      }
      const KeyText key = keys_[next_++];
      const int code = key.length == 2 ? key.second : key.first;
      if (code == 72 || code == 80) {
        const int moved = current + (code == 72 ? -1 : 1);
        if (moved >= lowest && moved <= highest) {
          current = moved;
        } else if (wraps) {
          current = code == 72 ? highest : lowest;
        }
      }
      if (code == 13) return current;
      if (key.length == 1 && key.first == 'q') {
        ending_ = Ending::Quit;
        return std::nullopt;
      }
    }
  }

  void observe() {
    Observation observation{{}, written_, files_};
    for (std::size_t slot = 0; slot < 4; ++slot) {
      if (files_[slot]) observation.sizes[slot] = files_[slot]->size();
    }
    observations_.push_back(std::move(observation));
    written_ = {};
  }

  Ending end(Ending ending) {
    observe();
    ++tally_.endings[static_cast<int>(ending)];
    return ending;
  }

  SlotFiles files_;
  std::array<bool, 4> written_{};
  const std::vector<KeyText>& keys_;
  std::size_t next_ = 0;
  Ending ending_ = Ending::ScriptEnded;
  std::vector<Observation> observations_;
  Tally& tally_;
};

// ---- The real run ----

// What the observer saw of each slot file at its last look.
struct LastLook {
  SlotFiles files;
  std::array<std::filesystem::file_time_type, 4> modified{};
};

// The observer only looks: a file it touched would be one another program changed, which the
// program then refuses to write. A write shows as a new file, new bytes or a new modification time
// (every write the model expects changes the bytes; the time shows one that should not be).
Observation observe(const TemporaryDirectory& directory, bool after_the_end, LastLook& last) {
  Observation observation;
  for (int slot = 0; slot < 4; ++slot) {
    const auto index = static_cast<std::size_t>(slot);
    const std::string path = directory.slot_path(slot);
    const auto state = testing::file_state(path);
    if (!state) {
      last.files[index].reset();
      continue;
    }
    observation.sizes[index] = state->size;
    Bytes bytes = demo::read_file(path);
    const auto modified = std::filesystem::last_write_time(path);
    const bool written =
        !last.files[index] || *last.files[index] != bytes || last.modified[index] != modified;
    observation.written[index] = written;
    if (written || after_the_end) observation.files[index] = bytes;
    last.files[index] = std::move(bytes);
    last.modified[index] = modified;
  }
  return observation;
}

// Hands out the journey's keys and looks at the slot files at every key wait.
class ObservingKeyboard : public Console {
 public:
  ObservingKeyboard(const TemporaryDirectory& directory, const std::vector<KeyText>& keys)
      : directory_(directory), keys_(keys) {
    observe(directory_, false, last);  // the files as the run finds them
  }

  KeyText wait_for_key(const Grid&) override {
    observations.push_back(observe(directory_, false, last));
    if (next_ == keys_.size()) throw testing::ScriptEnded();
    return keys_[next_++];
  }

  std::vector<Observation> observations;
  LastLook last;

 private:
  const TemporaryDirectory& directory_;
  const std::vector<KeyText>& keys_;
  std::size_t next_ = 0;
};

std::string show(const std::optional<std::size_t>& size) {
  return size ? std::to_string(*size) + " bytes" : "no file";
}

// Empty when the two agree, otherwise what differs first.
std::string difference(const Observation& expected, const Observation& actual) {
  for (std::size_t slot = 0; slot < 4; ++slot) {
    const std::string where = "slot " + std::to_string(slot) + ": ";
    if (expected.sizes[slot] != actual.sizes[slot]) {
      return where + "expected " + show(expected.sizes[slot]) + ", found " +
             show(actual.sizes[slot]);
    }
    if (actual.files[slot] && *actual.files[slot] != *expected.files[slot]) {
      std::string offsets;
      for (const std::size_t offset :
           testing::differing_offsets(*expected.files[slot], *actual.files[slot])) {
        offsets += " " + std::to_string(offset);
      }
      return where + "bytes differ at offsets" + offsets;
    }
    if (expected.written[slot] != actual.written[slot]) {
      return where + (expected.written[slot] ? "expected a write, found none"
                                             : "written where nothing should be");
    }
  }
  return {};
}

std::string describe(const SlotFiles& saves) {
  std::string text;
  for (std::size_t slot = 0; slot < 4; ++slot) {
    text += "\n  slot " + std::to_string(slot) + ": ";
    if (!saves[slot]) {
      text += "no file";
      continue;
    }
    const Bytes& bytes = *saves[slot];
    text += std::to_string(bytes.size()) + " bytes, civilization " +
            std::to_string(word_at(bytes, 2)) + ", level " + std::to_string(word_at(bytes, 10)) +
            ", research target " + std::to_string(word_at(bytes, 14));
  }
  return text;
}

// The saves and keys of one journey, drawn from its own seed.
struct Journey {
  SlotFiles saves;
  std::vector<KeyText> keys;
};

Journey random_journey(std::uint32_t journey_seed) {
  std::mt19937 random(journey_seed);
  Journey journey;
  for (auto& save : journey.saves) save = random_save(random);
  const int enter = std::array{6, 12, 25}[static_cast<std::size_t>(uniform(random, 0, 2))];
  journey.keys.resize(static_cast<std::size_t>(uniform(random, 0, 60)));
  for (KeyText& k : journey.keys) k = random_key(random, enter);
  return journey;
}

// Runs one journey; gives an empty text when it went as the model says.
std::string check_journey(const TemporaryDirectory& directory, const Journey& journey,
                          Tally& tally) {
  const SlotFiles& saves = journey.saves;
  const std::vector<KeyText>& keys = journey.keys;
  testing::write_slot_files(directory, saves);
  for (int slot = 0; slot < 4; ++slot) {
    if (saves[static_cast<std::size_t>(slot)]) testing::mark_unwritten(directory.slot_path(slot));
  }
  Model model(saves, keys, tally);
  const Ending expected_ending = model.run();

  Grid grid;
  ObservingKeyboard keyboard(directory, keys);
  RunState state{directory.save_directory()};
  std::optional<Ending> ending;
  std::string other;
  try {
    run_main_loop(grid, keyboard, state);
    ending = Ending::Quit;
  } catch (const testing::ScriptEnded&) {
    ending = Ending::ScriptEnded;
  } catch (const Failure& failure) {
    if (failure.kind() == FailureKind::SubscriptOutOfRange) {
      ending = Ending::OutOfRange;
    } else {
      other = "Failure: " + std::string(failure.what());
    }
  }
  keyboard.observations.push_back(observe(directory, true, keyboard.last));

  const std::string described = describe(saves) + "\n  keys: " + describe(keys) + "\n  ";
  if (!ending) return described + "ended with " + other;
  const auto& expected = model.observations();
  const auto& actual = keyboard.observations;
  if (*ending != expected_ending || expected.size() != actual.size()) {
    return described + "ended with " + name_of(*ending) + " after " +
           std::to_string(actual.size() - 1) + " key waits, expected " + name_of(expected_ending) +
           " after " + std::to_string(expected.size() - 1);
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string found = difference(expected[i], actual[i]);
    if (!found.empty()) {
      const std::string when =
          i + 1 == expected.size() ? "after the end" : "at key wait " + std::to_string(i);
      return described + when + ", " + found;
    }
  }
  return {};
}

std::uint32_t seed_from_environment() {
  const char* text = std::getenv("VARNHOL_JOURNEY_SEED");
  return text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : default_seed;
}

int journeys_from_environment() {
  const char* text = std::getenv("VARNHOL_JOURNEYS");
  return text ? std::atoi(text) : default_journeys;
}

// The journeys run in blocks, each a test of its own, so that the test runner spreads them over
// its processes; together the blocks run every journey once.
constexpr int journey_blocks = 16;

class RandomJourneys : public ::testing::TestWithParam<int> {};

TEST_P(RandomJourneys, EveryFileHoldsWhatTheKeysWrote) {
  const std::uint32_t seed = seed_from_environment();
  const int journeys = journeys_from_environment();
  const int block = GetParam();
  const int first = static_cast<int>(static_cast<std::int64_t>(journeys) * block / journey_blocks);
  const int end =
      static_cast<int>(static_cast<std::int64_t>(journeys) * (block + 1) / journey_blocks);
  // VARNHOL_JOURNEY_SEED=<seed> and VARNHOL_JOURNEYS=<count> run another set.
  SCOPED_TRACE("seed " + std::to_string(seed));
  TemporaryDirectory directory;
  Tally tally;
  const auto started = std::chrono::steady_clock::now();
  for (int journey = first; journey < end; ++journey) {
    // Each journey has a seed of its own, so a failing one can be run alone.
    const std::uint32_t journey_seed = seed + static_cast<std::uint32_t>(journey);
    const std::string failure = check_journey(directory, random_journey(journey_seed), tally);
    ++tally.journeys;
    if (!failure.empty()) {
      FAIL() << "journey " << journey << " (alone: VARNHOL_JOURNEY_SEED=" << journey_seed
             << " VARNHOL_JOURNEYS=1):" << failure;
    }
  }
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  std::cout << "  journeys " << first << " to " << end - 1 << " of " << journeys << ": "
            << tally.journeys << " in " << milliseconds.count() << " ms: " << tally.write_backs[0]
            << " difficulty, " << tally.write_backs[1] << " race and " << tally.write_backs[2]
            << " discovery write-backs (" << tally.unchanged_write_backs << " unchanged, "
            << tally.grown_files << " growing a file), " << tally.created_files
            << " files created; ended by q " << tally.endings[0] << ", out of range "
            << tally.endings[1] << ", keys run out " << tally.endings[2] << "\n";
}

INSTANTIATE_TEST_SUITE_P(Blocks, RandomJourneys, ::testing::Range(0, journey_blocks));

// The journeys of all blocks together reach every path they are meant to check; the model alone
// tells, without a file touched.
TEST(RandomJourneySet, ReachesEveryPath) {
  const std::uint32_t seed = seed_from_environment();
  const int journeys = journeys_from_environment();
  if (journeys < default_journeys) {
    GTEST_SKIP() << "a set of " << journeys << " journeys is too small to reach every path";
  }
  Tally tally;
  for (int journey = 0; journey < journeys; ++journey) {
    const Journey drawn = random_journey(seed + static_cast<std::uint32_t>(journey));
    Model(drawn.saves, drawn.keys, tally).run();
    ++tally.journeys;
  }
  for (const int count : tally.write_backs) EXPECT_GE(count, 200);
  EXPECT_GE(tally.unchanged_write_backs, 200);
  EXPECT_GE(tally.grown_files, 100);
  EXPECT_GE(tally.created_files, 200);
  for (const int count : tally.endings) EXPECT_GE(count, 100);
}

}  // namespace
}  // namespace varnhol
