// The table of faults: whole edit journeys through every screen, and the same edits as one
// command line (--set), each run again and again with the world acting on it: every call the
// journey makes, at every position it reaches, failing with every error the file code names and
// one it does not, interrupted two and three times in a row, or moving half of its bytes; the
// write-back's sync failing and then one or two calls of its undo; another program acting on the
// edited file just before any call answers. The calls and positions come from counting runs of
// each journey, never from a list written here. After each run: it went on, or ended with the
// message the rules give (kind, file, reason); every slot file holds, length and bytes, what the
// rules allow and nothing else; nothing was made beside the saves; the signal mask and handlers
// are as before. docs/fault-table.md says what each row must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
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

// The save folder of a journey, put back as it was before every run. It stands alone in a
// folder of its own, so that a file made beside it shows in the parent's listing.
class Scene {
 public:
  explicit Scene(const FaultJourney& journey) : folder_(parent_.path() + "/saves") {
    std::filesystem::create_directory(folder_);
    for (int slot = 0; slot < 4; ++slot) {
      Bytes bytes = demo::make_save(demo::demo_slot(slot), 3000 + static_cast<std::uint32_t>(slot));
      if (slot == edited_slot && journey.length != 0) bytes.resize(journey.length);
      before_[static_cast<std::size_t>(slot)] = bytes;
      names_[static_cast<std::size_t>(slot)] = slot == edited_slot && journey.lower_case
                                                   ? "civil1.sve"
                                                   : "CIVIL" + std::to_string(slot) + ".SVE";
    }
    reset();
    listing_before_ = listing();
  }

  void reset() const {
    for (const auto& entry : std::filesystem::directory_iterator(parent_.path())) {
      if (entry.path() != folder_) std::filesystem::remove_all(entry.path());
    }
    if (!std::filesystem::is_directory(folder_)) {
      std::filesystem::remove_all(folder_);
      std::filesystem::create_directory(folder_);
    }
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      std::filesystem::remove_all(entry.path());
    }
    for (std::size_t slot = 0; slot < 4; ++slot) demo::write_file(path(slot), before_[slot]);
  }

  std::string save_directory() const { return folder_ + "/"; }
  std::string path(std::size_t slot) const { return folder_ + "/" + names_[slot]; }
  std::string exact_path(std::size_t slot) const {
    return testing::slot_path_in(save_directory(), static_cast<int>(slot));
  }
  const std::string& name(std::size_t slot) const { return names_[slot]; }
  const Bytes& before(std::size_t slot) const { return before_[slot]; }
  // The parent's entries and the folder's, each with its kind and, for a file, its size.
  std::vector<std::string> listing() const {
    std::vector<std::string> entries;
    for (const std::string& where : {parent_.path(), folder_}) {
      std::vector<std::string> here;
      for (const auto& entry : std::filesystem::directory_iterator(where)) {
        const auto status = std::filesystem::symlink_status(entry.path());
        std::string line = (where == folder_ ? "saves/" : "") + entry.path().filename().string();
        if (std::filesystem::is_regular_file(status)) {
          line += " " + std::to_string(std::filesystem::file_size(entry.path()));
        } else {
          line += std::filesystem::is_directory(status) ? " folder" : " other";
        }
        here.push_back(line);
      }
      std::sort(here.begin(), here.end());
      entries.insert(entries.end(), here.begin(), here.end());
    }
    return entries;
  }
  // The listing before the run, with the edited file at `edited_length`.
  std::vector<std::string> listing_with_edited(std::size_t edited_length) const {
    std::vector<std::string> entries = listing_before_;
    for (std::string& entry : entries) {
      if (entry.starts_with("saves/" + names_[edited_slot] + " ")) {
        entry = "saves/" + names_[edited_slot] + " " + std::to_string(edited_length);
      }
    }
    return entries;
  }
  Bytes bytes(std::size_t slot) const { return demo::read_file(path(slot)); }

 private:
  TemporaryDirectory parent_;
  std::string folder_;
  std::array<Bytes, 4> before_;
  std::array<std::string, 4> names_;
  std::vector<std::string> listing_before_;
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
    const SeenFile seen = summary_read(reading, edited_slot).file;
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
// What every run must leave: no file made or removed in the folder or beside it, every other slot
// file as it was, and the signal mask and handlers as before it (`state`). Empty when it did.
std::string judge_the_world(const Scene& scene, const std::string& state) {
  if (testing::process_state() != state) {
    return "the run left the process changed: " + testing::process_state() + ", before " + state;
  }
  for (std::size_t slot = 0; slot < 4; ++slot) {
    if (slot == edited_slot) continue;
    if (scene.bytes(slot) != scene.before(slot)) return "slot " + std::to_string(slot) + " changed";
  }
  const std::vector<std::string> listing = scene.listing();
  if (listing != scene.listing_with_edited(scene.bytes(edited_slot).size())) {
    return "a file was created or removed: " + ::testing::PrintToString(listing);
  }
  return {};
}

std::string judge(const Scene& scene, const JourneyTrace& trace, const RunResult& result,
                  const FaultPlace& place, const FaultOutcomes& outcomes, Phase phase,
                  bool line_command) {
  const Bytes edited = scene.bytes(edited_slot);
  const bool old_word = edited == scene.before(edited_slot);
  const bool new_word = edited == trace.after;
  if (!old_word && !new_word) return "the edited file holds neither the old word nor the new one";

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
  const bool word_as_phase =
      phase == Phase::AfterTheWriteBack || outcomes.word_in ? new_word : old_word;
  if (!word_as_phase) {
    return phase == Phase::AfterTheWriteBack ? "a read after the write took the word back"
                                             : "a failure said, but the word is in the file";
  }
  return {};
}

// One run of a journey with some of its calls failing: the first fault is the one judged, the
// others (the same call interrupted again) follow it.
struct FaultRow {
  std::string what;
  std::vector<FaultPlan::Fault> faults;
  FaultPlace place;
  FaultOutcomes outcomes;
  Phase phase = Phase::BeforeTheWriteBack;
};

// The rows at each position of `call` that `trace` reached: each error tried there, two and three
// interruptions in a row, and a short transfer where the call moves bytes.
std::vector<FaultRow> rows_at(std::string_view call, const JourneyTrace& trace) {
  std::vector<FaultRow> rows;
  const auto& positions = trace.calls.at(call);
  const auto transfers = testing::transfer_calls();
  const bool moves_bytes = std::find(transfers.begin(), transfers.end(), call) != transfers.end();
  for (std::size_t index = 0; index < positions.size(); ++index) {
    const int nth = static_cast<int>(index + 1);
    const TracedCall& traced = positions[index];
    const auto place_of = [&](int error) {
      return FaultPlace{call, error, traced.phase == Phase::WriteBack, traced.nth_in_write_back};
    };
    const std::string at = std::string(call) + " #" + std::to_string(nth);
    for (const int error : testing::errors_tried_at(call)) {
      rows.push_back({at + " fails with " + testing::describe_error(error),
                      {{call, nth, error}},
                      place_of(error),
                      testing::outcomes_of(place_of(error)),
                      traced.phase});
    }
    if (const std::optional<int> interrupted = testing::interruption()) {
      for (const int times : {2, 3}) {
        FaultRow row{at + " is interrupted " + std::to_string(times) + " times in a row",
                     {},
                     place_of(*interrupted),
                     testing::outcomes_of(place_of(*interrupted)),
                     traced.phase};
        for (int again = 0; again < times; ++again)
          row.faults.push_back({call, nth + again, *interrupted});
        rows.push_back(std::move(row));
      }
    }
    if (moves_bytes) {
      FaultOutcomes goes_on;
      goes_on.goes_on = true;
      rows.push_back({at + " moves one byte of two",
                      {{call, nth, 0, {}, true}},
                      place_of(0),
                      goes_on,
                      traced.phase});
    }
  }
  return rows;
}

// Runs each row of `call` with `run` and judges it; prints how many faults it ran. `line_command`
// as judge's.
template <typename Run>
void walk_the_faults(std::string_view name, std::string_view call, const Scene& scene,
                     const JourneyTrace& trace, const Run& run, bool line_command) {
  const auto started = std::chrono::steady_clock::now();
  const std::vector<FaultRow> rows = rows_at(call, trace);
  int went_on = 0;
  int broken = 0;
  for (const FaultRow& row : rows) {
    scene.reset();
    const std::string state = testing::process_state();
    RunResult result;
    bool fired = false;
    {
      FaultPlan plan(row.faults);
      result = run();
      fired = plan.count(call) >= row.faults.front().nth;
    }
    went_on += result.quit ? 1 : 0;
    std::string broke = fired ? judge_the_world(scene, state) : "the call was not reached";
    if (broke.empty()) {
      broke = judge(scene, trace, result, row.place, row.outcomes, row.phase, line_command);
    }
    if (!broke.empty() && ++broken <= 20)
      ADD_FAILURE() << name << ": " << row.what << ": " << broke;
  }
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  std::cout << "  " << name << ", " << call << ": " << rows.size() << " faults at "
            << trace.calls.at(call).size() << " calls in " << milliseconds.count() << " ms, "
            << went_on << " went on, " << broken << " broke a promise\n";
}

// One shard of the table: one journey, one entry of the table of calls.
struct Shard {
  std::size_t journey;
  std::string_view call;
};

// The entries a counting run of `run` calls at all: only these get shards, so that none runs no
// fault (FaultTableReach names the rest).
template <typename Run>
std::vector<std::string_view> calls_made(const Run& run) {
  FaultPlan counting;
  run();
  std::vector<std::string_view> made;
  for (const std::string_view call : system_calls::call_names()) {
    if (counting.count(call) > 0) made.push_back(call);
  }
  return made;
}

std::vector<Shard> shards() {
  std::vector<Shard> all;
  for (std::size_t journey = 0; journey < std::size(fault_journeys); ++journey) {
    const Scene scene(fault_journeys[journey]);
    const std::vector<KeyText> keys = keys_of(fault_journeys[journey]);
    for (const std::string_view call : calls_made([&] {
           ScriptedConsole console(keys);
           run_journey(scene, console);
         })) {
      all.push_back({journey, call});
    }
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
      single += static_cast<long>(rows_at(call, trace).size());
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

// What another program does to the edited file while the journey runs.
struct OtherProgram {
  const char* what;
  void (*act)(const std::string& path, std::size_t offset);
  Reason refusal;  // why a write-back after it refuses: another file at the name, or this changed
};

void write_in_place(const std::string& path, std::size_t offset, const Bytes& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

const OtherProgram other_programs[] = {
    {"appends",
     [](const std::string& path, std::size_t) {
       // Zeros, as a short file reads past its end: only the length tells.
       write_in_place(path, std::filesystem::file_size(path), {0, 0, 0});
     },
     Reason::ChangedMeanwhile},
    {"truncates",
     [](const std::string& path, std::size_t) {
       const auto length = std::filesystem::file_size(path);
       std::filesystem::resize_file(path, length > 8 ? 8 : length - 1);
     },
     Reason::ChangedMeanwhile},
    // A value every field can hold, which no journey chooses.
    {"rewrites the word",
     [](const std::string& path, std::size_t offset) {
       write_in_place(path, offset, {0x02, 0x00});
     },
     Reason::ChangedMeanwhile},
    {"rewrites another word",
     [](const std::string& path, std::size_t) {
       write_in_place(path, 0, {0x77, 0x66});
     },
     Reason::ChangedMeanwhile},
    {"changes only the mode",
     [](const std::string& path, std::size_t) {
       std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::owner_write |
                                              std::filesystem::perms::group_read);
     },
     Reason::ChangedMeanwhile},
    {"removes the file",
     [](const std::string& path, std::size_t) { std::filesystem::remove(path); },
     Reason::ReplacedOrRemoved},
    // A copy with the same bytes moved over the name: only its numbers tell.
    {"replaces the file by a copy",
     [](const std::string& path, std::size_t) {
       std::filesystem::copy_file(path, path + ".new");
       std::filesystem::rename(path + ".new", path);
     },
     Reason::ReplacedOrRemoved},
    // As a file system that hands a freed number to the next file shows a save made anew at the
    // name: the same numbers, the same length and modification time, a byte of its own and a
    // later change time.
    {"puts a new file at the name with the same numbers",
     [](const std::string& path, std::size_t) {
       const auto modified = std::filesystem::last_write_time(path);
       Bytes bytes = demo::read_file(path);
       bytes[1] = static_cast<unsigned char>(bytes[1] ^ 0xFF);
       write_in_place(path, 0, bytes);
       std::filesystem::last_write_time(path, modified);
     },
     Reason::ChangedMeanwhile},
};

// The file's bytes, or nothing where no file stands at the name.
std::optional<Bytes> bytes_at(const std::string& path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  return demo::read_file(path);
}

// Whether `now` is `before` with a word written at `offset` (grown to hold it, as the write grows
// a file): the journey's own word, or with `any_word` whatever word the user chose from what the
// changed file showed.
bool with_word(const Bytes& now, Bytes before, const JourneyTrace& trace, std::size_t offset,
               bool any_word) {
  if (before.size() < offset + 2) before.resize(offset + 2, 0);
  if (now.size() != before.size()) return false;
  before[offset] = any_word ? now[offset] : trace.after[offset];
  before[offset + 1] = any_word ? now[offset + 1] : trace.after[offset + 1];
  return now == before;
}

// Where another program's change before the word went in may still be overwritten by it: before
// the user saw the file (the first overview, no key used yet), and in the write-back after the
// check of the file's state (its length query, the reads of its words and old bytes, the hold,
// the write itself), the microseconds the check cannot close.
bool may_lose_the_change(std::string_view call, const TracedCall& traced, bool before_any_key) {
  if (traced.phase == Phase::BeforeTheWriteBack) return before_any_key;
  if (traced.phase != Phase::WriteBack) return false;
  return call == "pread" || call == "pwrite" || call == "sigprocmask" ||
         (call == "fstat" && traced.nth_in_write_back >= 3);
}

class MeanwhileTable : public ::testing::TestWithParam<Shard> {};

// At every position of every call of the journey another program acts on the edited file. A
// change made before the word went in is refused ("changed by another program", or "replaced or
// removed") and stays as that program left it, but where the user had not yet seen the file or
// the write was already under way; a change made after it stays beside the whole new word. The
// world stays as it was, the edited file as the other program left it.
TEST_P(MeanwhileTable, AnotherProgramsChangeIsRefusedOrKept) {
  if (!testing::tries_another_program_meanwhile()) {
    GTEST_SKIP() << "another program acting meanwhile is tried where journeys are quick";
  }
  const FaultJourney& journey = fault_journeys[GetParam().journey];
  const std::string_view call = GetParam().call;
  const Scene scene(journey);
  const JourneyTrace trace = trace_journey(journey, scene);
  ASSERT_EQ(trace.problem, "");
  const std::vector<KeyText> keys = keys_of(journey);
  const auto offset = static_cast<std::size_t>(offset_of(journey.menu_row));
  const std::string path = scene.path(edited_slot);
  const auto& positions = trace.calls.at(call);
  int runs = 0;
  int broken = 0;
  for (std::size_t index = 0; index < positions.size(); ++index) {
    const int nth = static_cast<int>(index + 1);
    for (const OtherProgram& other : other_programs) {
      scene.reset();
      const std::string state = testing::process_state();
      ScriptedConsole console(keys);
      std::optional<Bytes> seen_then;  // the file as the other program found it
      std::optional<Bytes> left;       // and as it left it
      bool before_any_key = false;
      RunResult result;
      {
        FaultPlan plan({{call, nth, 0, [&] {
                           before_any_key = console.keys_used() == 0;
                           seen_then = bytes_at(path);
                           other.act(path, offset);
                           left = bytes_at(path);
                         }}});
        result = run_journey(scene, console);
      }
      ++runs;
      std::optional<Bytes> now = bytes_at(path);
      const bool word_was_in = seen_then == trace.after;
      // A slot file removed before a screen reads it is made anew there, empty, by its own name;
      // the write-back makes none, but the overview after it does.
      if (!left && !now) now = bytes_at(scene.exact_path(edited_slot));
      if (!left && now && (positions[index].phase != Phase::WriteBack || word_was_in)) {
        left = Bytes{};
      }
      std::string broke;
      const std::string said = result.failure ? result.failure->what() : result.other;
      // A removed file that a screen made anew is another file at the name; but once the
      // write-back has the file open, a name removed or replaced changes the open file's state.
      const std::string_view finding[] = {"open", "opendir", "readdir", "closedir"};
      const bool opened_by_the_write_back =
          positions[index].phase == Phase::WriteBack &&
          std::find(std::begin(finding), std::end(finding), call) == std::end(finding);
      const Reason refusal =
          (left && other.refusal == Reason::ChangedMeanwhile) || opened_by_the_write_back
              ? Reason::ChangedMeanwhile
              : Reason::ReplacedOrRemoved;
      const auto refused = [&] {
        for (const std::string& name : {scene.path(edited_slot), scene.exact_path(edited_slot)}) {
          if (said == message(FailureKind::PathFileAccessError, name, reason_text(refusal))) {
            return true;
          }
        }
        return false;
      };
      const auto went_into_replaced = [&] {
        return said == message(FailureKind::PathFileAccessError, scene.path(edited_slot),
                               reason_text(Reason::WentIntoReplaced)) ||
               said == message(FailureKind::PathFileAccessError, scene.exact_path(edited_slot),
                               reason_text(Reason::WentIntoReplaced));
      };
      // A file removed while a screen reads it is not found there.
      const auto not_found = [&] {
        for (const std::string& name : {scene.path(edited_slot), scene.exact_path(edited_slot)}) {
          if (said == message(FailureKind::PathNotFound, name, std::strerror(ENOENT))) return true;
        }
        return false;
      };
      // Removed, or renamed over while the folder was being listed, which may miss the name.
      const bool removed = other.refusal == Reason::ReplacedOrRemoved;
      if (!seen_then) {
        broke = "the file was not there for the other program";
      } else if (word_was_in) {
        if (now != left) {
          broke = "the other program's change after the word went in was undone";
        } else if (!result.quit && !went_into_replaced() && !(removed && not_found())) {
          broke = "said \"" + said + "\" after the word went in";
        }
      } else if (!result.quit && removed && (not_found() || went_into_replaced())) {
        // The word went into the file a moment before its name was removed or replaced, or the
        // file was gone before a screen could read it.
        if (went_into_replaced() && !may_lose_the_change(call, positions[index], before_any_key)) {
          broke = "said the edit went in, though the file was removed before the write";
        } else if (now != left) {
          broke = "the file is not as the other program left it";
        }
      } else if (result.quit) {
        if (!now || !with_word(*now, *left, trace, offset, before_any_key)) {
          broke = "went on, but the file holds neither the change with the word nor the change";
        } else if (!may_lose_the_change(call, positions[index], before_any_key)) {
          broke = "the word went in over the other program's change";
        }
      } else if (!refused()) {
        broke = "said \"" + said + "\"";
      } else if (now != left) {
        broke = "refused, but the file is not as the other program left it";
      }
      if (broke.empty()) {
        // The world: nothing made or removed but by the other program, the other slots as they
        // were.
        if (testing::process_state() != state) {
          broke = "the run left the process changed";
        } else {
          for (std::size_t slot = 0; slot < 4; ++slot) {
            if (slot != edited_slot && scene.bytes(slot) != scene.before(slot)) {
              broke = "slot " + std::to_string(slot) + " changed";
            }
          }
          std::vector<std::string> expected = scene.listing_with_edited(now ? now->size() : 0);
          if (!bytes_at(path)) {
            std::erase_if(expected, [&](const std::string& entry) {
              return entry.starts_with("saves/" + scene.name(edited_slot) + " ");
            });
            if (now) {
              const std::string made = testing::slot_path_in("", edited_slot);
              expected.push_back("saves/" + made + " " + std::to_string(now->size()));
              std::sort(expected.begin() + 1, expected.end());
            }
          }
          if (broke.empty() && scene.listing() != expected) {
            broke = "a file was created or removed: " + ::testing::PrintToString(scene.listing());
          }
        }
      }
      if (!broke.empty() && ++broken <= 20) {
        ADD_FAILURE() << journey.name << ": another program " << other.what << " at " << call
                      << " #" << nth << ": " << broke;
      }
    }
  }
  std::cout << "  " << journey.name << ", " << call << ": " << runs << " runs, " << broken
            << " broke a promise\n";
}

INSTANTIATE_TEST_SUITE_P(Journeys, MeanwhileTable, ::testing::ValuesIn(shards()),
                         [](const ::testing::TestParamInfo<Shard>& shard) {
                           return std::string(fault_journeys[shard.param.journey].name) + "_" +
                                  std::string(shard.param.call);
                         });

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
    const SeenFile seen = summary_read(reading, edited_slot).file;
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
    const Scene scene(fault_journeys[line_journeys[journey].journey]);
    for (const std::string_view call :
         calls_made([&] { run_line(scene, line_journeys[journey]); })) {
      all.push_back({journey, call});
    }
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

class LineMeanwhileTable : public ::testing::TestWithParam<LineShard> {};

// The same other programs at every position of every call of a --set, which reads and writes
// through one open: a change before its read noted the file's state goes in under the word, and so
// may one between the write-back's check and its write; any other before the word went in is
// refused and stays as the other program left it; one after it stays beside the whole word.
TEST_P(LineMeanwhileTable, AnotherProgramsChangeIsRefusedOrKept) {
  if (!testing::tries_another_program_meanwhile()) {
    GTEST_SKIP() << "another program acting meanwhile is tried where journeys are quick";
  }
  const LineJourney& journey = line_journeys[GetParam().journey];
  const std::string_view call = GetParam().call;
  const Scene scene(fault_journeys[journey.journey]);
  const JourneyTrace trace = trace_line(journey, scene);
  ASSERT_EQ(trace.problem, "");
  const auto offset = static_cast<std::size_t>(
      journey.offset != 0 ? journey.offset : offset_of(fault_journeys[journey.journey].menu_row));
  const std::string path = scene.path(edited_slot);
  const auto said_as = [&](const std::string& said, FailureKind kind, const std::string& reason) {
    return said == message(kind, scene.path(edited_slot), reason) ||
           said == message(kind, scene.exact_path(edited_slot), reason);
  };
  int runs = 0;
  int broken = 0;
  for (std::size_t index = 0; index < trace.calls.at(call).size(); ++index) {
    const int nth = static_cast<int>(index + 1);
    for (const OtherProgram& other : other_programs) {
      scene.reset();
      const std::string state = testing::process_state();
      std::optional<Bytes> seen_then;
      std::optional<Bytes> left;
      int queried = 0;  // how many queries of the open file had answered when the other acted
      int written = 0;  // how many writes had
      RunResult result;
      {
        const FaultPlan* living = nullptr;
        FaultPlan plan({{call, nth, 0, [&] {
                           queried = living->count("fstat") - (call == "fstat" ? 1 : 0);
                           written = living->count("pwrite") - (call == "pwrite" ? 1 : 0);
                           seen_then = bytes_at(path);
                           other.act(path, offset);
                           left = bytes_at(path);
                         }}});
        living = &plan;
        result = run_line(scene, journey);
      }
      ++runs;
      // The --set's read notes the file's state at its second query (the first accepts the open
      // file); the write-back checks it at the third and writes after the fourth.
      const bool before_the_note = queried < 2;
      const bool in_the_window = queried >= 3 && written == 0;
      const std::optional<Bytes> now = bytes_at(path);
      const bool word_was_in = seen_then == trace.after;
      const bool removed = other.refusal == Reason::ReplacedOrRemoved;
      const std::string said = result.failure ? result.failure->what() : result.other;
      const bool went_into_replaced =
          said_as(said, FailureKind::PathFileAccessError, reason_text(Reason::WentIntoReplaced));
      const bool not_found =
          said_as(said, FailureKind::PathNotFound, std::strerror(ENOENT)) ||
          said_as(said, FailureKind::PathNotFound, reason_text(Reason::NoFileToEdit));
      const Reason refusal = queried >= 1 ? Reason::ChangedMeanwhile : other.refusal;
      std::string broke;
      if (!seen_then) {
        broke = "the file was not there for the other program";
      } else if (now != left && !(result.quit && !word_was_in)) {
        broke = "the file is not as the other program left it";
      } else if (word_was_in) {
        if (!result.quit && !went_into_replaced)
          broke = "said \"" + said + "\" after the word went in";
      } else if (result.quit) {
        if (!now || !with_word(*now, *left, trace, offset, false)) {
          broke = "went on, but the file holds neither the change with the word nor the change";
        } else if (!before_the_note && !in_the_window) {
          broke = "the word went in over the other program's change";
        }
      } else if (removed && (not_found || went_into_replaced)) {
        // The word went into the file whose name was removed before the write: said so.
        if (went_into_replaced && !before_the_note && !in_the_window) {
          broke = "said the edit went in, though the file was removed before the write";
        }
      } else if (!said_as(said, FailureKind::PathFileAccessError, reason_text(refusal))) {
        broke = "said \"" + said + "\"";
      }
      if (broke.empty()) {
        if (testing::process_state() != state) broke = "the run left the process changed";
        for (std::size_t slot = 0; slot < 4; ++slot) {
          if (slot != edited_slot && scene.bytes(slot) != scene.before(slot)) {
            broke = "slot " + std::to_string(slot) + " changed";
          }
        }
        std::vector<std::string> expected = scene.listing_with_edited(now ? now->size() : 0);
        if (!now) {
          std::erase_if(expected, [&](const std::string& entry) {
            return entry.starts_with("saves/" + scene.name(edited_slot) + " ");
          });
        }
        if (broke.empty() && scene.listing() != expected) {
          broke = "a file was created or removed: " + ::testing::PrintToString(scene.listing());
        }
      }
      if (!broke.empty() && ++broken <= 20) {
        ADD_FAILURE() << journey.name << ": another program " << other.what << " at " << call
                      << " #" << nth << ": " << broke;
      }
    }
  }
  std::cout << "  " << journey.name << ", " << call << ": " << runs << " runs, " << broken
            << " broke a promise\n";
}

INSTANTIATE_TEST_SUITE_P(Journeys, LineMeanwhileTable, ::testing::ValuesIn(line_shards()),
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
        const std::string state = testing::process_state();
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
        } else {
          broke = judge_the_world(scene, state);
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

class UndoFaults : public ::testing::TestWithParam<std::size_t> {};

// The sync of the word fails, and then one call of the undo that follows (its read back, its write
// of the old bytes, its check, its cut, its sync, the hold's release, the close), with each error
// tried there; then two of them, the first with an error no mapping names. The undo's calls come
// from a counting run of the failing journey. The message is the sync's, saying where the old
// value could not be put back or was put back but not synced; the file holds one whole word (with
// two failures after the sync, or says the old value is not back), the old one unless the message
// says it is not back; the world is as it was.
TEST_P(UndoFaults, EveryFailedCallOfTheUndoIsSaidAndTearsNoWord) {
  const FaultJourney& journey = fault_journeys[GetParam()];
  const Scene scene(journey);
  const JourneyTrace trace = trace_journey(journey, scene);
  ASSERT_EQ(trace.problem, "");
  const std::vector<KeyText> keys = keys_of(journey);
  const testing::WriteBackCalls calls = testing::write_back_calls();
  const std::string_view sync = calls.sync;
  const std::string_view write = calls.write;
  const std::string_view cut = calls.cut_back;
  const auto& syncs = trace.calls.at(sync);
  const auto sync_in_write_back = std::find_if(
      syncs.begin(), syncs.end(), [](const TracedCall& c) { return c.phase == Phase::WriteBack; });
  ASSERT_NE(sync_in_write_back, syncs.end());
  const int sync_at = static_cast<int>(sync_in_write_back - syncs.begin()) + 1;
  int sync_error = 0;
  for (const int error : testing::errors_tried_at(sync)) {
    if (!testing::outcomes_of({sync, error, true, 1}).goes_on) {
      sync_error = error;
      break;
    }
  }
  ASSERT_NE(sync_error, 0);
  // Named, not bound: the judging lambda below captures them.
  const auto sync_failure = testing::outcomes_of({sync, sync_error, true, 1}).failures.front();
  const FailureKind kind = sync_failure.first;
  const std::string reason = sync_failure.second;
  const std::string offset = std::to_string(offset_of(journey.menu_row));
  const std::string not_back = reason + "; " + reason_text(Reason::OldValueNotPutBack, offset);
  const std::string not_synced = reason + "; " + reason_text(Reason::OldValueNotSynced, offset);

  struct Position {
    std::string_view call;
    int nth;
  };
  // The calls that a run with `faults` makes after the sync failed, by entry and position.
  const auto calls_after_the_sync = [&](std::vector<FaultPlan::Fault> faults) {
    std::map<std::string_view, int> at_the_sync;
    const FaultPlan* living = nullptr;
    faults.front().meanwhile = [&] {
      for (const std::string_view name : system_calls::call_names()) {
        at_the_sync[name] = living->count(name);
      }
    };
    scene.reset();
    ScriptedConsole console(keys);
    std::vector<Position> positions;
    FaultPlan plan(faults);
    living = &plan;
    run_journey(scene, console);
    for (const std::string_view name : system_calls::call_names()) {
      for (int nth = at_the_sync[name] + 1; nth <= plan.count(name); ++nth) {
        positions.push_back({name, nth});
      }
    }
    return positions;
  };

  int faults = 0;
  int broken = 0;
  // Where three calls fail, the undo's mend of the word may fail as well: the message must then
  // say the old value is not back, which tells the user the save needs a look.
  const auto run_and_judge = [&](const std::vector<FaultPlan::Fault>& plan_faults,
                                 const std::string& what) {
    const bool triple = plan_faults.size() > 2;
    scene.reset();
    const std::string state = testing::process_state();
    RunResult result;
    {
      ScriptedConsole console(keys);
      FaultPlan plan(plan_faults);
      result = run_journey(scene, console);
    }
    ++faults;
    const Bytes edited = scene.bytes(edited_slot);
    const bool old_word = edited == scene.before(edited_slot);
    std::string broke;
    const auto said_as = [&](const std::string& why) {
      return result.failure->what() == message(kind, scene.path(edited_slot), why) ||
             (testing::finds_the_file(sync) &&
              result.failure->what() == message(kind, scene.exact_path(edited_slot), why));
    };
    if (!result.failure) {
      broke = "no failure said: " + result.other;
    } else if (!said_as(reason) && !said_as(not_back) && !said_as(not_synced)) {
      broke = "said \"" + std::string(result.failure->what()) + "\"";
    } else if (!old_word && edited != trace.after && !(triple && said_as(not_back))) {
      broke = "the file holds neither the old word nor the new one";
    } else if (!old_word && !said_as(not_back)) {
      broke = "the new word is in the file, yet the message does not say the old is not back";
    } else {
      broke = judge_the_world(scene, state);
    }
    if (!broke.empty() && ++broken <= 20) {
      ADD_FAILURE() << journey.name << ": " << sync << " #" << sync_at << " fails with "
                    << testing::describe_error(sync_error) << what << ": " << broke;
    }
  };

  const FaultPlan::Fault sync_fails{sync, sync_at, sync_error};
  const std::vector<Position> undo = calls_after_the_sync({sync_fails});
  ASSERT_FALSE(undo.empty());
  std::set<std::string_view> reached;
  for (const Position& first : undo) {
    reached.insert(first.call);
    const std::string first_what =
        ", then " + std::string(first.call) + " #" + std::to_string(first.nth);
    std::vector<int> errors = testing::errors_tried_at(first.call);
    if (const auto interrupted = testing::interruption()) errors.push_back(*interrupted);
    for (const int error : errors) {
      run_and_judge({sync_fails, {first.call, first.nth, error}},
                    first_what + " with " + testing::describe_error(error));
    }
    // Then a later call of the undo fails too.
    const int first_error = system_calls::unknown_error();
    const std::vector<Position> later =
        calls_after_the_sync({sync_fails, {first.call, first.nth, first_error}});
    for (const Position& second : later) {
      if (second.call == first.call && second.nth <= first.nth) continue;
      for (const int error : testing::errors_tried_at(second.call)) {
        run_and_judge(
            {sync_fails, {first.call, first.nth, first_error}, {second.call, second.nth, error}},
            first_what + " with " + testing::describe_error(first_error) + ", then " +
                std::string(second.call) + " #" + std::to_string(second.nth) + " with " +
                testing::describe_error(error));
      }
    }
  }
  // The undo puts back the old bytes of a word the file held, cuts back a growth, and syncs.
  EXPECT_EQ(reached.count(sync), 1U);
  if (journey.length == 0) {
    EXPECT_EQ(reached.count(write), 1U);
  } else {
    EXPECT_EQ(reached.count(cut), 1U);
  }
  std::cout << "  " << journey.name << ": " << faults << " faults in the undo, " << broken
            << " broke a promise\n";
}

INSTANTIATE_TEST_SUITE_P(Journeys, UndoFaults,
                         ::testing::Range<std::size_t>(0, std::size(fault_journeys)),
                         [](const ::testing::TestParamInfo<std::size_t>& journey) {
                           return std::string(fault_journeys[journey.param].name);
                         });

class UndoBesideAnotherProgram : public ::testing::TestWithParam<std::size_t> {};

// The sync of the word fails while another program writes the file: the undo puts back only the
// bytes that are still Varnhol's and cuts back only a growth that is still where the write left
// it. Another program's word over Varnhol's stays; so do its bytes appended after the word.
TEST_P(UndoBesideAnotherProgram, KeepsWhatTheOtherProgramWrote) {
  const FaultJourney& journey = fault_journeys[GetParam()];
  const Scene scene(journey);
  const JourneyTrace trace = trace_journey(journey, scene);
  ASSERT_EQ(trace.problem, "");
  const auto [sync, write, cut] = testing::write_back_calls();
  const auto& syncs = trace.calls.at(sync);
  const auto in_write_back = std::find_if(
      syncs.begin(), syncs.end(), [](const TracedCall& c) { return c.phase == Phase::WriteBack; });
  ASSERT_NE(in_write_back, syncs.end());
  const int sync_at = static_cast<int>(in_write_back - syncs.begin()) + 1;
  int sync_error = 0;
  for (const int error : testing::errors_tried_at(sync)) {
    if (!testing::outcomes_of({sync, error, true, 1}).goes_on) {
      sync_error = error;
      break;
    }
  }
  const auto [kind, reason] = testing::outcomes_of({sync, sync_error, true, 1}).failures.front();
  const auto offset = static_cast<std::size_t>(offset_of(journey.menu_row));
  const std::string not_back =
      reason + "; " + reason_text(Reason::OldValueNotPutBack, std::to_string(offset));
  const std::string path = scene.path(edited_slot);
  const Bytes before = scene.before(edited_slot);
  const Bytes appended{0xA1, 0xA2, 0xA3};

  struct Row {
    const char* what;
    Bytes with;          // what the other program writes
    bool at_the_end;     // appended, else over the word
    Bytes expected;      // the file afterwards
    bool said_not_back;  // the message says the old value is not back
  };
  std::vector<Row> rows;
  if (journey.length == 0) {
    // A whole save: the word is put back only where the file still holds Varnhol's bytes.
    Bytes overwritten = trace.after;
    overwritten[offset] = 0x3A;
    overwritten[offset + 1] = 0x01;
    rows.push_back({"writes its own word over it", {0x3A, 0x01}, false, overwritten, false});
    Bytes longer = before;
    longer.insert(longer.end(), appended.begin(), appended.end());
    rows.push_back({"appends", appended, true, longer, false});
  } else {
    // A grown file that grew again is not cut back: the new word stays, and the message says so.
    Bytes longer = trace.after;
    longer.insert(longer.end(), appended.begin(), appended.end());
    rows.push_back({"appends", appended, true, longer, true});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("another program ") + row.what);
    scene.reset();
    const std::string state = testing::process_state();
    RunResult result;
    {
      ScriptedConsole console(keys_of(journey));
      FaultPlan plan({{sync, sync_at, sync_error, [&] {
                         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                         file.seekp(row.at_the_end ? 0 : static_cast<std::streamoff>(offset),
                                    row.at_the_end ? std::ios::end : std::ios::beg);
                         file.write(reinterpret_cast<const char*>(row.with.data()),
                                    static_cast<std::streamsize>(row.with.size()));
                       }}});
      result = run_journey(scene, console);
      EXPECT_TRUE(plan.all_fired());
    }
    ASSERT_TRUE(result.failure) << result.other;
    const std::string said = result.failure->what();
    const std::string why = row.said_not_back ? not_back : reason;
    EXPECT_TRUE(said == message(kind, path, why) ||
                (testing::finds_the_file(sync) &&
                 said == message(kind, scene.exact_path(edited_slot), why)))
        << said;
    EXPECT_EQ(scene.bytes(edited_slot), row.expected);
    EXPECT_EQ(judge_the_world(scene, state), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Journeys, UndoBesideAnotherProgram,
                         ::testing::Range<std::size_t>(0, std::size(fault_journeys)),
                         [](const ::testing::TestParamInfo<std::size_t>& journey) {
                           return std::string(fault_journeys[journey.param].name);
                         });

// Every entry of the table is reached by some journey, fault-free or through the undo that a
// failed sync starts, or named as unreachable with why.
TEST(FaultTableReach, EveryEntryIsReachedOrNamedUnreachable) {
  std::set<std::string_view> reached;
  const auto [sync, write, cut] = testing::write_back_calls();
  for (const FaultJourney& journey : fault_journeys) {
    const Scene scene(journey);
    const JourneyTrace trace = trace_journey(journey, scene);
    ASSERT_EQ(trace.problem, "") << journey.name;
    for (const auto& [call, positions] : trace.calls) {
      if (!positions.empty()) reached.insert(call);
    }
    // The undo of a failed sync.
    const auto& syncs = trace.calls.at(sync);
    int sync_error = 0;
    for (const int error : testing::errors_tried_at(sync)) {
      if (!testing::outcomes_of({sync, error, true, 1}).goes_on) sync_error = error;
    }
    scene.reset();
    ScriptedConsole console(keys_of(journey));
    FaultPlan plan({{sync, static_cast<int>(syncs.size()), sync_error}});
    run_journey(scene, console);
    for (const std::string_view name : system_calls::call_names()) {
      if (plan.count(name) > 0) reached.insert(name);
    }
  }
  for (const LineJourney& journey : line_journeys) {
    const Scene scene(fault_journeys[journey.journey]);
    const JourneyTrace trace = trace_line(journey, scene);
    ASSERT_EQ(trace.problem, "") << journey.name;
    for (const auto& [call, positions] : trace.calls) {
      if (!positions.empty()) reached.insert(call);
    }
  }
  const auto unreachable = testing::unreachable_calls();
  for (const std::string_view name : system_calls::call_names()) {
    const bool named = std::any_of(unreachable.begin(), unreachable.end(),
                                   [&](const auto& entry) { return entry.first == name; });
    EXPECT_TRUE(reached.count(name) != 0 || named) << name << " is reached by no journey";
  }
}
}  // namespace
}  // namespace varnhol
