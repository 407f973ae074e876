// The table of faults: whole edit journeys through every screen, each run again and again with
// exactly one call of the file layer's system call table failing: every call the journey makes,
// at every position it reaches, with every error the file code names and one it does not. The
// calls and positions come from a counting run of each journey, never from a list written here.
// After each run: the run went on where the call is made again or its answer changes nothing, or
// it ended with the message the rules give (kind, file, reason); every slot file holds, length and
// bytes, either its old word or the whole new one and nothing else changed; nothing was created.
// Then the double faults: a failed sync, then a failed undo (its write, or its cut back). The
// same table runs the line interface's one-command edits (--set), judged by the same rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo_saves.hpp"
#include "fault_rules.hpp"
#include "journey_support.hpp"
#include "savefile/field_access.hpp"
#include "savefile/slot_file.hpp"
#include "savefile/system_calls.hpp"
#include "screen_pictures.hpp"
#include "shell/line_interface.hpp"
#include "shell/main_loop.hpp"
#include "slot_files.hpp"
#include "tables/failure.hpp"

namespace varnhol {
namespace {

using system_calls::FaultPlan;
using testing::Bytes;
using testing::FaultOutcomes;
using testing::FaultPlace;
using testing::ScriptedConsole;
using testing::TemporaryDirectory;
namespace key = testing::key;

constexpr int edited_slot = 1;

struct FaultJourney {
  const char* name;
  int menu_row;        // 10 difficulty level, 11 race, 12 discovery
  std::size_t length;  // of the edited slot's file; 0 for a whole save
  bool lower_case;     // the edited slot's file is named civil1.sve
};

// Each edit on a whole save under a lower-case name, and on a short file that the word must grow.
constexpr FaultJourney fault_journeys[] = {
    {"DifficultyInPlace", 10, 0, true},
    {"DifficultyGrowing", 10, 4, false},  // the word lies past the end: zeros before it
    {"RaceInPlace", 11, 0, true},
    {"RaceGrowing", 11, 3, false},  // the file ends inside the word
    {"DiscoveryInPlace", 12, 0, true},
    {"DiscoveryGrowing", 12, 14, false},  // the file ends where the word begins
};

int offset_of(int menu_row) {
  return menu_row == 10   ? difficulty_level_offset
         : menu_row == 11 ? player_civilization_offset
                          : research_target_offset;
}

// Slot 1, the edit of the journey's row, one step down in its editor, Enter, and q on the
// overview that shows the new value. The write-back runs after all keys but the q.
std::vector<KeyText> keys_of(const FaultJourney& journey) {
  std::vector<KeyText> keys{key::down, key::enter};
  for (int row = 10; row < journey.menu_row; ++row) keys.push_back(key::down);
  keys.insert(keys.end(), {key::enter, key::down, key::enter, key::q});
  return keys;
}

// The save folder of a journey, put back as it was before every run.
class Scene {
 public:
  explicit Scene(const FaultJourney& journey) {
    for (int slot = 0; slot < 4; ++slot) {
      Bytes bytes = demo::make_save(demo::demo_slot(slot), 3000 + static_cast<std::uint32_t>(slot));
      if (slot == edited_slot && journey.length != 0) bytes.resize(journey.length);
      before_[static_cast<std::size_t>(slot)] = bytes;
      names_[static_cast<std::size_t>(slot)] = slot == edited_slot && journey.lower_case
                                                   ? "civil1.sve"
                                                   : "CIVIL" + std::to_string(slot) + ".SVE";
    }
    reset();
    names_sorted_ = testing::listing(directory_.path());
  }

  void reset() const {
    for (const auto& entry : std::filesystem::directory_iterator(directory_.path())) {
      std::filesystem::remove_all(entry.path());
    }
    for (std::size_t slot = 0; slot < 4; ++slot) demo::write_file(path(slot), before_[slot]);
  }

  std::string save_directory() const { return directory_.save_directory(); }
  std::string path(std::size_t slot) const { return directory_.path() + "/" + names_[slot]; }
  std::string exact_path(std::size_t slot) const {
    return directory_.slot_path(static_cast<int>(slot));
  }
  const Bytes& before(std::size_t slot) const { return before_[slot]; }
  const std::vector<std::string>& names() const { return names_sorted_; }
  std::vector<std::string> listing() const { return testing::listing(directory_.path()); }
  Bytes bytes(std::size_t slot) const { return demo::read_file(path(slot)); }

 private:
  TemporaryDirectory directory_;
  std::array<Bytes, 4> before_;
  std::array<std::string, 4> names_;
  std::vector<std::string> names_sorted_;
};

struct RunResult {
  bool quit = false;  // ended by q on the overview
  std::optional<Failure> failure;
  std::string other;  // anything else that ended it
};

RunResult run_journey(const Scene& scene, ScriptedConsole& console) {
  RunResult result;
  Grid grid;
  RunState state{scene.save_directory()};
  try {
    run_main_loop(grid, console, state);
    result.quit = true;
  } catch (const Failure& failure) {
    result.failure = failure;
  } catch (const testing::ScriptEnded&) {
    result.other = "the keys ran out";
  } catch (const std::exception& error) {
    result.other = error.what();
  }
  return result;
}

enum class Phase { BeforeTheWriteBack, WriteBack, AfterTheWriteBack };

// One call of a journey, as the tracing run saw it.
struct TracedCall {
  Phase phase = Phase::BeforeTheWriteBack;
  int nth_in_write_back = 0;
};

// What a fault-free run of a journey does: how often it makes each call, where each call falls,
// and the edited file afterwards.
struct JourneyTrace {
  std::map<std::string_view, std::vector<TracedCall>> calls;  // by entry, [nth - 1]
  Bytes after;
  std::string problem;  // why the journey cannot be traced; empty when it was
};

JourneyTrace trace_journey(const FaultJourney& journey, const Scene& scene) {
  JourneyTrace trace;
  const auto names = system_calls::call_names();
  const std::vector<KeyText> keys = keys_of(journey);

  // How often each call is made.
  std::map<std::string_view, int> counts;
  {
    scene.reset();
    ScriptedConsole console(keys);
    FaultPlan counting;
    const RunResult result = run_journey(scene, console);
    if (!result.quit) {
      trace.problem = "the journey did not end by q: " +
                      (result.failure ? std::string(result.failure->what()) : result.other);
      return trace;
    }
    for (const std::string_view name : names) counts[name] = counting.count(name);
  }
  trace.after = scene.bytes(edited_slot);
  if (trace.after == scene.before(edited_slot)) {
    trace.problem = "the journey wrote nothing";
    return trace;
  }

  // The write-back alone, in a folder of its own as the main loop gives it: its calls are the
  // first of each entry that the journey makes once the key that writes is handed out.
  std::map<std::string_view, int> write_back_counts;
  {
    scene.reset();
    SaveFolder reading(scene.save_directory());
    const SlotFile seen_file = SlotFile::open(reading, edited_slot);
    const SeenFile seen{seen_file.path(), seen_file.identity()};
    const std::size_t offset = static_cast<std::size_t>(offset_of(journey.menu_row));
    const auto value =
        static_cast<std::int16_t>(trace.after[offset] | trace.after[offset + 1] << 8);
    SaveFolder writing(scene.save_directory());
    FaultPlan counting;
    field_write(writing, edited_slot, seen, offset_of(journey.menu_row), value);
    for (const std::string_view name : names) write_back_counts[name] = counting.count(name);
  }

  // Where each call falls: a fault of error 0 at every position only looks at the keys used.
  scene.reset();
  ScriptedConsole console(keys);
  const std::size_t writing_keys = keys.size() - 1;
  std::vector<FaultPlan::Fault> looks;
  for (const std::string_view name : names) {
    trace.calls[name].resize(static_cast<std::size_t>(counts[name]));
    for (int nth = 1; nth <= counts[name]; ++nth) {
      looks.push_back({name, nth, 0, [&, name, nth] {
                         TracedCall& call = trace.calls[name][static_cast<std::size_t>(nth - 1)];
                         if (console.keys_used() < writing_keys) return;
                         call.phase = Phase::AfterTheWriteBack;
                         int before_this = 0;
                         for (int earlier = 1; earlier < nth; ++earlier) {
                           if (trace.calls[name][static_cast<std::size_t>(earlier - 1)].phase !=
                               Phase::BeforeTheWriteBack) {
                             ++before_this;
                           }
                         }
                         if (before_this < write_back_counts[name]) {
                           call.phase = Phase::WriteBack;
                           call.nth_in_write_back = before_this + 1;
                         }
                       }});
    }
  }
  FaultPlan looking(looks);
  const RunResult result = run_journey(scene, console);
  if (!result.quit || !looking.all_fired()) trace.problem = "the journey's calls changed";
  return trace;
}

// "Kind: path (reason)" as the program words it.
std::string message(FailureKind kind, const std::string& path, const std::string& reason) {
  return Failure(kind, path, reason).what();
}

// Empty when the run after the fault kept every promise; else what it broke.
// `line_command`: the run was a --set, which says of a slot file that the system cannot find that
// it has none to edit, where the screens would have created it.
std::string judge(const Scene& scene, const JourneyTrace& trace, const RunResult& result,
                  const FaultPlace& place, Phase phase, bool line_command) {
  if (scene.listing() != scene.names()) return "a file was created or removed";
  for (std::size_t slot = 0; slot < 4; ++slot) {
    if (slot == edited_slot) continue;
    if (scene.bytes(slot) != scene.before(slot)) return "slot " + std::to_string(slot) + " changed";
  }
  const Bytes edited = scene.bytes(edited_slot);
  const bool old_word = edited == scene.before(edited_slot);
  const bool new_word = edited == trace.after;
  if (!old_word && !new_word) return "the edited file holds neither the old word nor the new one";

  const FaultOutcomes outcomes = testing::outcomes_of(place);
  if (result.quit) {
    if (!outcomes.goes_on) return "the run went on as if nothing had failed";
    if (!new_word) return "the run went on, but the new word is not in the file";
    return {};
  }
  if (!result.failure) return "the run ended with " + result.other;
  const Failure& failure = *result.failure;
  const std::string said = failure.what();
  const std::size_t edited_index = edited_slot;
  const auto replaced_at = [&](const std::string& path) {
    return said ==
           message(FailureKind::PathFileAccessError, path, reason_text(Reason::ReplacedOrRemoved));
  };
  if (outcomes.replaced_allowed &&
      (replaced_at(scene.path(edited_index)) ||
       (testing::finds_the_file(place.call) && replaced_at(scene.exact_path(edited_index))))) {
    return old_word ? "" : "replaced, yet written";
  }
  // The file the message names: the edited one for the write-back, any slot's before and after.
  bool named_right = false;
  for (std::size_t slot = 0; slot < 4; ++slot) {
    if (phase == Phase::WriteBack && slot != edited_index) continue;
    named_right = named_right || failure.path() == scene.path(slot) ||
                  (testing::finds_the_file(place.call) && failure.path() == scene.exact_path(slot));
  }
  if (!named_right) return "the message names another file: " + said;
  const bool expected_message =
      std::any_of(outcomes.failures.begin(), outcomes.failures.end(), [&](const auto& expected) {
        return said == message(expected.first, failure.path(), expected.second) ||
               (line_command && expected.first == FailureKind::PathNotFound &&
                said == message(FailureKind::PathNotFound, failure.path(),
                                reason_text(Reason::NoFileToEdit)));
      });
  if (!expected_message) {
    std::string wanted = outcomes.goes_on ? " the run to go on" : "";
    for (const auto& [kind, reason] : outcomes.failures) {
      wanted += std::string(wanted.empty() ? "" : " or") + " \"" +
                message(kind, failure.path(), reason) + "\"";
    }
    return "said \"" + said + "\", expected" + wanted;
  }
  const bool word_as_phase = phase == Phase::AfterTheWriteBack ? new_word : old_word;
  if (!word_as_phase) {
    return phase == Phase::AfterTheWriteBack ? "a read after the write took the word back"
                                             : "a failure said, but the word is in the file";
  }
  return {};
}

// Fails each position of `call` that `trace` reached, with each error tried there, one run of
// `run` per fault, and judges every run; prints how many faults it ran. `line_command` as judge's.
template <typename Run>
void walk_the_faults(std::string_view name, std::string_view call, const Scene& scene,
                     const JourneyTrace& trace, const Run& run, bool line_command) {
  const auto& positions = trace.calls.at(call);
  const auto started = std::chrono::steady_clock::now();
  int faults = 0;
  int went_on = 0;
  int broken = 0;
  for (std::size_t index = 0; index < positions.size(); ++index) {
    const int nth = static_cast<int>(index + 1);
    const TracedCall& traced = positions[index];
    for (const int error : testing::errors_tried_at(call)) {
      scene.reset();
      RunResult result;
      bool fired = false;
      {
        FaultPlan plan({{call, nth, error}});
        result = run();
        fired = plan.all_fired();
      }
      ++faults;
      went_on += result.quit ? 1 : 0;
      const FaultPlace place{call, error, traced.phase == Phase::WriteBack,
                             traced.nth_in_write_back};
      const std::string broke = fired
                                    ? judge(scene, trace, result, place, traced.phase, line_command)
                                    : "the call was not reached";
      if (!broke.empty() && ++broken <= 20) {
        ADD_FAILURE() << name << ": " << call << " #" << nth << " fails with "
                      << testing::describe_error(error) << ": " << broke;
      }
    }
  }
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  std::cout << "  " << name << ", " << call << ": " << faults << " faults at " << positions.size()
            << " calls in " << milliseconds.count() << " ms, " << went_on << " went on, " << broken
            << " broke a promise\n";
}

// One shard of the table: one journey, one entry of the table of calls.
struct Shard {
  std::size_t journey;
  std::string_view call;
};

std::vector<Shard> shards() {
  std::vector<Shard> all;
  for (std::size_t journey = 0; journey < std::size(fault_journeys); ++journey) {
    for (const std::string_view call : system_calls::call_names()) all.push_back({journey, call});
  }
  return all;
}

void PrintTo(const Shard& shard, std::ostream* out) {
  *out << fault_journeys[shard.journey].name << ", " << shard.call;
}

class FaultTable : public ::testing::TestWithParam<Shard> {};

TEST_P(FaultTable, EveryFailedCallKeepsThePromise) {
  const FaultJourney& journey = fault_journeys[GetParam().journey];
  const std::string_view call = GetParam().call;
  const Scene scene(journey);
  const JourneyTrace trace = trace_journey(journey, scene);
  ASSERT_EQ(trace.problem, "");
  const std::vector<KeyText> keys = keys_of(journey);
  walk_the_faults(
      journey.name, call, scene, trace,
      [&] {
        ScriptedConsole console(keys);
        return run_journey(scene, console);
      },
      false);
}

INSTANTIATE_TEST_SUITE_P(Journeys, FaultTable, ::testing::ValuesIn(shards()),
                         [](const ::testing::TestParamInfo<Shard>& shard) {
                           return std::string(fault_journeys[shard.param.journey].name) + "_" +
                                  std::string(shard.param.call);
                         });

// How many faults the whole table runs, counted from the journeys' calls as the shards run them.
TEST(FaultTableSize, CountsTheFaultsOfEveryShard) {
  const auto [sync, write, cut] = testing::write_back_calls();
  long single = 0;
  long doubles = 0;
  for (const FaultJourney& journey : fault_journeys) {
    const Scene scene(journey);
    const JourneyTrace trace = trace_journey(journey, scene);
    ASSERT_EQ(trace.problem, "") << journey.name;
    for (const auto& [call, positions] : trace.calls) {
      single += static_cast<long>(positions.size() * testing::errors_tried_at(call).size());
    }
    long failing_syncs = 0;
    for (const int error : testing::errors_tried_at(sync)) {
      failing_syncs += testing::outcomes_of({sync, error, true, 1}).goes_on ? 0 : 1;
    }
    doubles += failing_syncs * static_cast<long>(testing::errors_tried_at(write).size());
    if (journey.length != 0) {
      doubles += failing_syncs * static_cast<long>(testing::errors_tried_at(cut).size());
    }
  }
  std::cout << "  the table of faults runs " << single << " single faults and " << doubles
            << " double faults over " << std::size(fault_journeys) << " journeys\n";
  EXPECT_GT(single, 0);
  EXPECT_GT(doubles, 0);
}

// The same edits made by one command line: `varnhol --set 1 FIELD=VALUE FOLDER` reads the slot
// (for reading only), then writes the word through the same field write. The values are those the
// screens' journeys choose, one step down from the start value.
struct LineJourney {
  const char* name;
  std::size_t journey;  // the screens' journey whose scene and edit this is
  std::string assignment;
  int offset = 0;  // of the word written, where it is not the screens' journey's
};

const LineJourney line_journeys[] = {
    {"SetDifficultyInPlace", 0, "difficulty=4"},
    {"SetDifficultyGrowing", 1, "difficulty=1"},
    {"SetRaceInPlace", 2, "race=4"},
    {"SetRaceGrowing", 3, "race=1"},
    {"SetDiscoveryInPlace", 4, "discovery=43"},
    {"SetDiscoveryGrowing", 5, "discovery=1"},
    // The treasury word of slot 1's player civilization, 3: no screen writes it.
    {"SetTreasuryInPlace", 0, "treasury=30000", 312 + 2 * 3},
    {"SetTreasuryGrowing", 5, "treasury=1", 312 + 2 * 3},  // far past the end of the file
};

RunResult run_line(const Scene& scene, const LineJourney& journey) {
  const LineAnswer answer = answer_line_command(CommandWords::of_arguments(
      {"--set", std::to_string(edited_slot), journey.assignment, scene.save_directory()}));
  RunResult result;
  result.quit = answer.status == 0 && answer.changed;
  result.failure = answer.failure;
  if (!result.quit && !result.failure) result.other = "status " + std::to_string(answer.status);
  if (answer.status == 1 && answer.failure && !answer.output.empty()) {
    result.other = "a failure with output: " + answer.output;
    result.failure.reset();
  }
  return result;
}

// The calls of a fault-free --set. It reads first and writes last, so the last calls of each
// entry, as many as the field write alone makes, are the write-back's.
JourneyTrace trace_line(const LineJourney& journey, const Scene& scene) {
  JourneyTrace trace;
  const auto names = system_calls::call_names();
  std::map<std::string_view, int> counts;
  {
    scene.reset();
    FaultPlan counting;
    const RunResult result = run_line(scene, journey);
    if (!result.quit) {
      trace.problem = "the edit did not succeed: " +
                      (result.failure ? std::string(result.failure->what()) : result.other);
      return trace;
    }
    for (const std::string_view name : names) counts[name] = counting.count(name);
  }
  trace.after = scene.bytes(edited_slot);
  std::map<std::string_view, int> write_back_counts;
  {
    scene.reset();
    const int offset =
        journey.offset != 0 ? journey.offset : offset_of(fault_journeys[journey.journey].menu_row);
    SaveFolder reading(scene.save_directory());
    const SlotFile seen_file = SlotFile::open(reading, edited_slot);
    const SeenFile seen{seen_file.path(), seen_file.identity()};
    const auto at = static_cast<std::size_t>(offset);
    const auto value = static_cast<std::int16_t>(trace.after[at] | trace.after[at + 1] << 8);
    SaveFolder writing(scene.save_directory());
    FaultPlan counting;
    field_write(writing, edited_slot, seen, offset, value);
    for (const std::string_view name : names) write_back_counts[name] = counting.count(name);
  }
  for (const std::string_view name : names) {
    const int reads = counts[name] - write_back_counts[name];
    std::vector<TracedCall>& calls = trace.calls[name];
    for (int nth = 1; nth <= counts[name]; ++nth) {
      calls.push_back(nth <= reads ? TracedCall{} : TracedCall{Phase::WriteBack, nth - reads});
    }
  }
  return trace;
}

struct LineShard {
  std::size_t journey;
  std::string_view call;
};

std::vector<LineShard> line_shards() {
  std::vector<LineShard> all;
  for (std::size_t journey = 0; journey < std::size(line_journeys); ++journey) {
    for (const std::string_view call : system_calls::call_names()) all.push_back({journey, call});
  }
  return all;
}

void PrintTo(const LineShard& shard, std::ostream* out) {
  *out << line_journeys[shard.journey].name << ", " << shard.call;
}

class LineFaultTable : public ::testing::TestWithParam<LineShard> {};

// A --set that went around the identity check, created a file, or wrote without the undo breaks
// the same promises as a screen's edit would.
TEST_P(LineFaultTable, EveryFailedCallKeepsThePromise) {
  const LineJourney& journey = line_journeys[GetParam().journey];
  const std::string_view call = GetParam().call;
  const Scene scene(fault_journeys[journey.journey]);
  const JourneyTrace trace = trace_line(journey, scene);
  ASSERT_EQ(trace.problem, "");
  walk_the_faults(
      journey.name, call, scene, trace, [&] { return run_line(scene, journey); }, true);
}

INSTANTIATE_TEST_SUITE_P(Journeys, LineFaultTable, ::testing::ValuesIn(line_shards()),
                         [](const ::testing::TestParamInfo<LineShard>& shard) {
                           return std::string(line_journeys[shard.param.journey].name) + "_" +
                                  std::string(shard.param.call);
                         });

class DoubleFaults : public ::testing::TestWithParam<std::size_t> {};

// The sync fails, and then the undo: its write of the old word, or its cut back of the growth.
// The message then says the old value could not be put back, and the file holds one whole word.
TEST_P(DoubleFaults, AFailedUndoIsSaidAndTearsNoWord) {
  const FaultJourney& journey = fault_journeys[GetParam()];
  const Scene scene(journey);
  const JourneyTrace trace = trace_journey(journey, scene);
  ASSERT_EQ(trace.problem, "");
  const std::vector<KeyText> keys = keys_of(journey);
  const auto position_in_write_back = [&](std::string_view call) {
    const auto& calls = trace.calls.at(call);
    const auto found = std::find_if(calls.begin(), calls.end(), [](const TracedCall& traced) {
      return traced.phase == Phase::WriteBack;
    });
    return found == calls.end() ? 0 : static_cast<int>(found - calls.begin()) + 1;
  };
  // The undo's calls come right after the write-back's own of their kind.
  const auto [sync, write, cut] = testing::write_back_calls();
  const int sync_at = position_in_write_back(sync);
  const int undo_write_at = position_in_write_back(write) + 1;
  const int cut_at = static_cast<int>(trace.calls.at(cut).size()) + 1;
  ASSERT_GT(sync_at, 0);
  ASSERT_GT(undo_write_at, 1);

  struct Pair {
    std::string_view second;
    int nth;
  };
  std::vector<Pair> pairs{{write, undo_write_at}};
  if (journey.length != 0) pairs.push_back({cut, cut_at});  // only a grown file is cut back

  const int offset = offset_of(journey.menu_row);
  int faults = 0;
  int broken = 0;
  for (const Pair& pair : pairs) {
    for (const int first : testing::errors_tried_at(sync)) {
      const FaultOutcomes sync_fails = testing::outcomes_of({sync, first, true, 1});
      if (sync_fails.goes_on) continue;  // the sync did not fail: there is nothing to undo
      for (const int second : testing::errors_tried_at(pair.second)) {
        scene.reset();
        RunResult result;
        bool fired = false;
        {
          ScriptedConsole console(keys);
          FaultPlan plan({{sync, sync_at, first}, {pair.second, pair.nth, second}});
          result = run_journey(scene, console);
          fired = plan.all_fired();
        }
        ++faults;
        const Bytes edited = scene.bytes(edited_slot);
        const bool old_word = edited == scene.before(edited_slot);
        const bool whole = old_word || edited == trace.after;
        const auto [kind, reason] = sync_fails.failures.front();
        // A second call that never came (no old byte to put back) leaves the undo whole.
        const bool undo_failed =
            fired && !testing::outcomes_of({pair.second, second, true, 2}).goes_on;
        const std::string said_reason =
            undo_failed
                ? reason + "; " + reason_text(Reason::OldValueNotPutBack, std::to_string(offset))
                : reason;
        const std::string expected = message(kind, scene.path(edited_slot), said_reason);
        // Where the platform finds the file by the name as built, the message names it so.
        const std::string expected_as_built =
            testing::finds_the_file(sync)
                ? message(kind, scene.exact_path(edited_slot), said_reason)
                : expected;
        std::string broke;
        if (!result.failure) {
          broke = "no failure said";
        } else if (result.failure->what() != expected &&
                   result.failure->what() != expected_as_built) {
          broke =
              "said \"" + std::string(result.failure->what()) + "\", expected \"" + expected + "\"";
        } else if (!whole) {
          broke = "the file holds neither the old word nor the new one";
        } else if (!undo_failed && !old_word) {
          broke = "the undo went through, yet the new word is in the file";
        } else if (scene.listing() != scene.names()) {
          broke = "a file was created or removed";
        }
        if (!broke.empty() && ++broken <= 20) {
          ADD_FAILURE() << journey.name << ": " << sync << " fails with "
                        << testing::describe_error(first) << ", then " << pair.second << " #"
                        << pair.nth << " with " << testing::describe_error(second) << ": " << broke;
        }
      }
    }
  }
  std::cout << "  " << journey.name << ": " << faults << " double faults, " << broken
            << " broke a promise\n";
}

INSTANTIATE_TEST_SUITE_P(Journeys, DoubleFaults,
                         ::testing::Range<std::size_t>(0, std::size(fault_journeys)),
                         [](const ::testing::TestParamInfo<std::size_t>& journey) {
                           return std::string(fault_journeys[journey.param].name);
                         });

}  // namespace
}  // namespace varnhol
