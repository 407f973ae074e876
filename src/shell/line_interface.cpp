#include "shell/line_interface.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "editors/edits.hpp"
#include "savefile/field_access.hpp"
#include "screen/locale_text.hpp"
#include "screen/terminal.hpp"
#include "screens/slot_overview.hpp"
#include "shell/command_line.hpp"
#include "shell/printable_text.hpp"
#include "tables/failure.hpp"
#include "tables/reference_tables.hpp"

namespace varnhol {

namespace {

constexpr std::string_view list_option = "--list";
constexpr std::string_view json_option = "--json";
constexpr std::string_view set_option = "--set";
constexpr std::string_view end_of_options = "--";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool same_in_any_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool starts_in_any_case(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && same_in_any_case(text.substr(0, start.size()), start);
}

// A command line the line interface cannot use: status 2, and a line saying why.
struct UsageError {
  std::string message;
};

// A word typed by the user, quoted for a message, with nothing in it that could steer the terminal.
std::string quoted(std::string_view word) { return "\"" + printable_text(word) + "\""; }

// "a, b and c"
std::string listed(const std::vector<std::string>& items, std::string_view last_joint = " and ") {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? std::string(last_joint) : std::string(", ");
    text += items[i];
  }
  return text;
}

// --- Values ----------------------------------------------------------------------------------

std::string choice_text(const Choice& choice) {
  std::string text = std::to_string(choice.value);
  if (!choice.name.empty()) text += " " + choice.name;
  if (!choice.alias.empty()) text += " (or " + choice.alias + ")";
  return text;
}

std::string choices_text(const EditValues& values) {
  if (values.named.empty()) {
    return "a number from " + std::to_string(values.lowest) + " to " +
           std::to_string(values.highest);
  }
  std::vector<std::string> all;
  all.reserve(values.named.size());
  for (const Choice& choice : values.named) all.push_back(choice_text(choice));
  return "the choices are " + listed(all);
}

// Every value an edit takes, one per line, as a refusal tells the user to ask for them.
std::string choice_lines(const EditValues& values) {
  if (values.named.empty()) {
    return std::to_string(values.lowest) + " to " + std::to_string(values.highest) + "\n";
  }
  std::string lines;
  for (const Choice& choice : values.named) lines += choice_text(choice) + "\n";
  return lines;
}

// How many single-character edits, in any letter case, turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = lower(a[i - 1]) == lower(b[j - 1]);
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

constexpr std::size_t most_named = 6;  // choices named in one refusal

// The choices nearest to a mistyped value, a few at most: its number or a name, whole or as far
// as the typed text goes, no more than a third of the typed text away (so none for a text of one
// or two characters, which is near everything).
std::vector<std::string> nearest_choices(std::string_view typed, const EditValues& values) {
  const std::size_t allowed = typed.size() / 3;
  if (allowed == 0) return {};
  std::size_t best = allowed + 1;
  std::vector<std::string> nearest;
  for (const Choice& choice : values.named) {
    std::size_t distance = edit_distance(typed, std::to_string(choice.value));
    for (const std::string& name : {choice.name, choice.alias}) {
      if (name.empty()) continue;
      distance = std::min({distance, edit_distance(typed, name),
                           edit_distance(typed, std::string_view(name).substr(0, typed.size()))});
    }
    if (distance > best) continue;
    if (distance < best) nearest.clear();
    best = distance;
    if (nearest.size() < 3) nearest.push_back(choice_text(choice));
  }
  return nearest;
}

// A value the edit does not take: the nearest choices, and how to see them all.
UsageError no_such_value(std::string_view field, std::string_view typed, const EditValues& values) {
  std::string message = "no " + std::string(field) + " " + quoted(typed) + "; ";
  if (values.named.empty()) return {message + choices_text(values)};
  if (const auto nearest = nearest_choices(typed, values); !nearest.empty()) {
    message += "did you mean " + listed(nearest, " or ") + "? ";
  }
  return {message + std::string(field) + "= lists every choice"};
}

// The value a typed name or number stands for: a number the edit takes, or a name in any letter
// case, whole or a prefix of one value's names only. A whole name wins over prefixes.
int chosen_value(std::string_view field, std::string_view typed, const EditValues& values) {
  const std::string_view digits = typed.starts_with('-') ? typed.substr(1) : typed;
  if (!digits.empty() &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    if (digits.size() <= 5) {
      const int number = std::stoi(std::string(typed));
      if (values.named.empty() && number >= values.lowest && number <= values.highest) {
        return number;
      }
      for (const Choice& choice : values.named) {
        if (choice.value == number) return number;
      }
    }
    throw no_such_value(field, typed, values);
  }
  const auto matching = [&values, typed](bool whole) {
    std::vector<const Choice*> found;
    for (const Choice& choice : values.named) {
      for (const std::string& name : {choice.name, choice.alias}) {
        if (name.empty()) continue;
        if (whole ? same_in_any_case(name, typed) : starts_in_any_case(name, typed)) {
          found.push_back(&choice);
          break;
        }
      }
    }
    return found;
  };
  std::vector<const Choice*> found = matching(true);
  if (found.empty()) found = matching(false);
  if (found.size() == 1) return found.front()->value;
  if (found.empty()) throw no_such_value(field, typed, values);
  std::vector<std::string> candidates;
  for (const Choice* choice : found) {
    if (candidates.size() + 1 == most_named && found.size() > most_named) {
      candidates.push_back(std::to_string(found.size() - candidates.size()) + " more");
      break;
    }
    candidates.push_back(choice_text(*choice));
  }
  throw UsageError{std::string(field) + " " + quoted(typed) + " could be " +
                   listed(candidates, " or ") + "; type more of the name, or its number"};
}

// --- The fields ------------------------------------------------------------------------------

std::string field_names() {
  std::vector<std::string> names;
  names.reserve(edits.size());
  for (const Edit& edit : edits) names.emplace_back(edit.command_word);
  return listed(names);
}

// The index in the table of edits of the edit named `word`, in any letter case.
std::optional<int> edit_named(std::string_view word) {
  for (std::size_t i = 0; i < edits.size(); ++i) {
    if (same_in_any_case(edits[i].command_word, word)) return static_cast<int>(i);
  }
  return std::nullopt;
}

// --- The words -------------------------------------------------------------------------------

constexpr std::string_view list_usage = "varnhol --list [--json] FOLDER";
constexpr std::string_view set_usage = "varnhol --set SLOT FIELD=VALUE FOLDER";
constexpr std::string_view one_assignment = "one FIELD=VALUE per --set; quote a value with blanks";

// The folder: the rest of the command line, after a `--` if one stands first. A folder that
// starts with - must follow `--`, so that a mistyped option is never taken for one.
std::string folder_words(CommandWords& words, std::string_view option, std::string_view usage) {
  if (const auto word = words.peek(); word && *word == end_of_options) {
    words.next();
  } else if (word && word->starts_with('-')) {
    throw UsageError{"unknown option " + quoted(*word) + " for " + std::string(option) +
                     "; a folder that starts with - goes after --: " + std::string(usage)};
  }
  // The folder exactly as the screens take it.
  CommandLine folder = read_save_directory(words.rest());
  if (folder.request == Request::UsageScreen) {
    throw UsageError{std::string(option) + " needs a folder: " + std::string(usage)};
  }
  if (folder.request == Request::InvalidSaveDirectory) {
    throw Failure(FailureKind::PathNotFound, folder.text, Reason::InvalidName);
  }
  if (folder.request == Request::NoSuchFolder)
    throw Failure(FailureKind::PathNotFound, folder.text);
  return std::move(folder.text);
}

// --- --list ----------------------------------------------------------------------------------

// The slot file's name as found, without the save directory it starts with.
std::string found_name(const std::string& save_directory, const std::string& path) {
  return path.starts_with(save_directory) ? path.substr(save_directory.size()) : path;
}

struct ListedSlot {
  int slot = 0;
  std::optional<SlotReading> reading;  // nothing for a slot without a file, or a failure
  std::optional<Failure> failure;
  std::string_view difficulty;
};

ListedSlot listed_slot(SaveFolder& folder, int slot) {
  ListedSlot listed{slot, {}, {}, {}};
  try {
    listed.reading = slot_reading(folder, slot, false);
    // The overview ends on a difficulty level without a name; the listing says so on this line.
    if (listed.reading) {
      listed.difficulty = difficulty_name_of(listed.reading->summary.file,
                                             listed.reading->summary.difficulty_level);
    }
  } catch (const Failure& failure) {
    listed.reading.reset();
    listed.failure = failure;
  }
  return listed;
}

// Paths and messages are in the locale's characters; names and the program's own words in UTF-8.
std::string json_message(std::string_view message) {
  return json_string(message, TextCharacters::Messages);
}
std::string json_name(std::string_view utf8) { return json_string(utf8, TextCharacters::Utf8); }

std::string text_line(const std::string& save_directory, const ListedSlot& listed) {
  std::string line = std::to_string(listed.slot) + "\t";
  if (listed.failure) {
    const std::string& path = listed.failure->path();
    line += path.empty() ? "-" : printable_text(found_name(save_directory, path));
    return line + "\t" + printable_text(listed.failure->what()) + "\n";
  }
  if (!listed.reading) return line + "-\tno slot file\n";
  const Summary& summary = listed.reading->summary;
  return line + printable_text(found_name(save_directory, summary.file.path)) + "\t" +
         std::string(listed.difficulty) + "\t" + locale_text(listed.reading->names.leader_name) +
         "\t" + locale_text(listed.reading->names.civilization_name) + "\t" +
         std::to_string(summary.treasury) + "\t" +
         std::string(technology_name(adjusted_research_target(summary.research_target))) + "\n";
}

std::string json_object(const std::string& save_directory, const ListedSlot& listed) {
  std::string object = "{\"slot\": " + std::to_string(listed.slot) + ", \"file\": ";
  if (listed.failure) {
    const std::string& path = listed.failure->path();
    object += path.empty() ? "null" : json_message(found_name(save_directory, path));
    return object + ", \"error\": " + json_message(listed.failure->what()) + "}";
  }
  if (!listed.reading) return object + "null}";
  const Summary& summary = listed.reading->summary;
  return object + json_message(found_name(save_directory, summary.file.path)) +
         ", \"difficulty\": " + json_name(listed.difficulty) +
         ", \"difficulty_level\": " + std::to_string(summary.difficulty_level) +
         ", \"leader\": " + json_name(utf8_text(listed.reading->names.leader_name)) +
         ", \"civilization\": " + json_name(utf8_text(listed.reading->names.civilization_name)) +
         ", \"player_civilization\": " + std::to_string(summary.player_civilization) +
         ", \"treasury\": " + std::to_string(summary.treasury) + ", \"discovering\": " +
         json_name(technology_name(adjusted_research_target(summary.research_target))) +
         ", \"research_target\": " + std::to_string(summary.research_target) + "}";
}

LineAnswer list_slots(const std::string& save_directory, bool json) {
  SaveFolder folder(save_directory);
  std::array<ListedSlot, save_slot_count> slots;
  for (int slot = 0; slot < save_slot_count; ++slot) {
    slots[static_cast<std::size_t>(slot)] = listed_slot(folder, slot);
  }
  // No slot file found because the folder itself is not there: the listing ends as the screens
  // would, at the first slot.
  if (std::all_of(slots.begin(), slots.end(), [](const ListedSlot& listed) {
        return listed.failure && listed.failure->kind() == FailureKind::PathNotFound;
      })) {
    return {1, {}, slots[0].failure->what(), false, slots[0].failure};
  }
  LineAnswer answer;
  answer.output =
      json ? "[\n" : "slot\tfile\tdifficulty\tleader\tcivilization\ttreasury\tdiscovering\n";
  for (const ListedSlot& listed : slots) {
    if (listed.failure) answer.status = 1;
    if (json) {
      answer.output += "  " + json_object(save_directory, listed);
      answer.output += listed.slot + 1 < save_slot_count ? ",\n" : "\n";
    } else {
      answer.output += text_line(save_directory, listed);
    }
  }
  if (json) answer.output += "]\n";
  return answer;
}

LineAnswer answer_list(CommandWords& words) {
  bool list = false;
  bool json = false;
  while (const auto word = words.peek()) {
    if (same_in_any_case(*word, list_option)) {
      list = true;
    } else if (same_in_any_case(*word, json_option)) {
      json = true;
    } else {
      break;
    }
    words.next();
  }
  if (!list) throw UsageError{"--json goes with --list: " + std::string(list_usage)};
  const std::string save_directory = folder_words(words, list_option, list_usage);
  return list_slots(save_directory, json);
}

// --- --set -----------------------------------------------------------------------------------

LineAnswer answer_set(CommandWords& words) {
  words.next();
  const auto slot_word = words.next();
  const auto assignment = words.next();
  if (!slot_word || !assignment) {
    throw UsageError{"--set needs a slot, FIELD=VALUE and a folder: " + std::string(set_usage)};
  }
  if (slot_word->size() != 1 || (*slot_word)[0] < '0' || (*slot_word)[0] >= '0' + save_slot_count) {
    throw UsageError{"no slot " + quoted(*slot_word) + "; the slots are 0, 1, 2 and 3"};
  }
  const int slot = (*slot_word)[0] - '0';
  const auto equals = assignment->find('=');
  const std::string_view field_name = std::string_view(*assignment).substr(0, equals);
  const std::optional<int> index = edit_named(field_name);
  if (!index) {
    throw UsageError{"no field " + quoted(field_name) + "; the fields are " + field_names() + ": " +
                     std::string(set_usage)};
  }
  const Edit& edit = edits[static_cast<std::size_t>(*index)];
  const std::string_view field = edit.command_word;
  // FIELD or FIELD= alone asks for the choices.
  const std::string typed = equals == std::string::npos ? "" : assignment->substr(equals + 1);
  std::optional<int> value;
  // What no file names is judged before the folder is looked at.
  if (!edit.values_from_file) {
    const EditValues values = edit.values(RaceList{});
    if (typed.empty()) return {0, choice_lines(values), {}, false, {}};
    value = chosen_value(field, typed, values);
  }
  // "--set 0 difficulty=king race=germans DIR": one edit was meant per word, not a folder.
  const auto next = words.peek();
  const bool another_assignment =
      next && next->find('=') != std::string::npos && edit_named(next->substr(0, next->find('=')));
  std::string save_directory;
  // One open from the read to the write, so that the word goes into the file this read.
  std::optional<SlotForEdit> opened;
  try {
    save_directory = folder_words(words, set_option, set_usage);
    SaveFolder folder(save_directory);
    opened = slot_for_edit(folder, slot, edit.values_from_file);
  } catch (const Failure& failure) {
    if (another_assignment && failure.kind() == FailureKind::PathNotFound) {
      throw UsageError{std::string(one_assignment)};
    }
    throw;
  }
  const SlotReading* const reading = opened ? &opened->reading : nullptr;
  if (reading == nullptr) {
    // A prefix that finds no slot file, rather than an existing folder without one.
    if (another_assignment && !save_directory.ends_with('/') && !save_directory.ends_with('\\')) {
      throw UsageError{std::string(one_assignment)};
    }
    throw Failure(FailureKind::PathNotFound, slot_file_name(save_directory, slot),
                  Reason::NoFileToEdit);
  }
  // A slot the overview cannot show cannot be edited there either.
  difficulty_name_of(reading->summary.file, reading->summary.difficulty_level);
  const RaceList& race_list = reading->race_list;
  if (!value) {
    const EditValues values = edit.values(race_list);
    if (typed.empty()) return {0, choice_lines(values), {}, false, {}};
    value = chosen_value(field, typed, values);
  }

  const StartedEdit started = start_table_edit(save_directory, slot, *index, reading->summary);
  const std::string said = "slot " + std::to_string(slot) + " " + std::string(field) + ": ";
  const auto chosen = static_cast<std::int16_t>(*value);
  LineAnswer answer;
  if (chosen == started.edit_value) {
    answer.output = said + "already " + edit.value_name(chosen, race_list) + ", nothing written\n";
    return answer;
  }
  field_write(std::move(opened->file), started.slot_file, started.word_offset, chosen);
  answer.output = said + edit.value_name(started.edit_value, race_list) + " -> " +
                  edit.value_name(chosen, race_list) + "\n";
  answer.changed = true;
  return answer;
}

}  // namespace

bool is_line_command(const CommandWords& words) {
  const auto word = words.peek();
  return word && (same_in_any_case(*word, list_option) || same_in_any_case(*word, json_option) ||
                  same_in_any_case(*word, set_option));
}

LineAnswer answer_line_command(CommandWords words) {
  try {
    if (same_in_any_case(words.peek().value_or(""), set_option)) return answer_set(words);
    return answer_list(words);
  } catch (const UsageError& error) {
    return {2, {}, error.message, false, {}};
  } catch (const Failure& failure) {
    return {1, {}, failure.what(), false, failure};
  } catch (const std::exception& error) {  // a Failure, or the system out of memory
    return {1, {}, error.what(), false, {}};
  }
}

std::optional<int> run_line_interface(int argc, const char* const* argv) {
  CommandWords words = program_command_words(argc, argv);
  if (!is_line_command(words)) return std::nullopt;
  prepare_file_access();
  if (same_in_any_case(words.peek().value_or(""), set_option)) keep_reporting_to_a_gone_reader();
  const OutsideEnds ends;  // an interrupt during the edit ends it as it ends the screens
  LineAnswer answer = answer_line_command(std::move(words));
  if (!write_standard_output(answer.output)) {
    std::string message = "standard output cannot be written";
    if (answer.changed) message += "; the edit was made: " + answer.output;
    while (message.ends_with('\n')) message.pop_back();
    report_error(printable_text(message));
    return 1;
  }
  if (!answer.error.empty()) report_error(printable_text(answer.error));
  return answer.status;
}

}  // namespace varnhol
