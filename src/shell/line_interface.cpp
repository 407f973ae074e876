#include "shell/line_interface.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "editors/difficulty_change.hpp"
#include "editors/discovery_change.hpp"
#include "editors/edits.hpp"
#include "editors/race_change.hpp"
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

// A value the editor of a field can choose, with the names it goes by: the editor's own and the
// dictionary's, where the game spells it otherwise.
struct Choice {
  int value;
  std::string name;   // as the editor lists it, in the locale's characters; may be empty
  std::string alias;  // the dictionary's spelling, or empty
};

std::string choice_text(const Choice& choice) {
  std::string text = std::to_string(choice.value);
  if (!choice.name.empty()) text += " " + choice.name;
  if (!choice.alias.empty()) text += " (or " + choice.alias + ")";
  return text;
}

std::vector<Choice> difficulty_choices() {
  std::vector<Choice> choices;
  for (int level = difficulty_change_selection.lowest; level <= difficulty_change_selection.highest;
       ++level) {
    const std::string name(difficulty_name(level));
    choices.push_back({level, name, name == "Emporer" ? "Emperor" : ""});
  }
  return choices;
}

std::vector<Choice> discovery_choices() {
  std::vector<Choice> choices;
  for (int technology = discovery_change_selection.lowest;
       technology <= discovery_change_selection.highest; ++technology) {
    const std::string name(technology_name(technology));
    choices.push_back({technology, name, name == "Masonary" ? "Masonry" : ""});
  }
  return choices;
}

// The race change lists the slot file's civilization names; entry 0 is never read and is empty.
std::vector<Choice> race_choices(const RaceList& race_list) {
  std::vector<Choice> choices;
  for (int civilization = race_change_selection.lowest;
       civilization <= race_change_selection.highest; ++civilization) {
    choices.push_back(
        {civilization, locale_text(race_list[static_cast<std::size_t>(civilization)]), ""});
  }
  return choices;
}

// The value a typed name or number stands for: a number the editor can choose, or a name in any
// letter case, whole or a prefix of one value's names only. A whole name wins over prefixes.
int chosen_value(std::string_view field, std::string_view typed,
                 const std::vector<Choice>& choices) {
  std::vector<std::string> all;
  all.reserve(choices.size());
  for (const Choice& choice : choices) all.push_back(choice_text(choice));
  const std::string choices_text = "; the choices are " + listed(all);
  if (typed.empty()) {
    throw UsageError{std::string(field) + " needs a value" + choices_text};
  }
  if (std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    if (typed.size() <= 5) {
      const int number = std::stoi(std::string(typed));
      for (const Choice& choice : choices) {
        if (choice.value == number) return number;
      }
    }
    throw UsageError{"no " + std::string(field) + " " + quoted(typed) + choices_text};
  }
  const auto matching = [&choices, typed](bool whole) {
    std::vector<const Choice*> found;
    for (const Choice& choice : choices) {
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
  if (found.empty()) {
    throw UsageError{"no " + std::string(field) + " " + quoted(typed) + choices_text};
  }
  std::vector<std::string> candidates;
  candidates.reserve(found.size());
  for (const Choice* choice : found) candidates.push_back(choice_text(*choice));
  throw UsageError{std::string(field) + " " + quoted(typed) + " could be " +
                   listed(candidates, " or ") + "; type more of the name, or its number"};
}

// --- The fields ------------------------------------------------------------------------------

struct Field {
  std::string_view name;
  int field_offset;  // which edit of the table of edits this is
};

constexpr std::array fields{
    Field{"difficulty", difficulty_level_offset},
    Field{"race", player_civilization_offset},
    Field{"discovery", research_target_offset},
};

std::string field_names() {
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (const Field& field : fields) names.emplace_back(field.name);
  return listed(names);
}

int edit_index(const Field& field) {
  for (std::size_t i = 0; i < edits.size(); ++i) {
    if (edits[i].field_offset == field.field_offset) return static_cast<int>(i);
  }
  throw Failure(FailureKind::SubscriptOutOfRange);
}

// How a value of the field is named in the line that reports an edit; by its number where the
// name is empty (the race change's first line, technology 0).
std::string value_text(const Field& field, int value, const RaceList& race_list) {
  switch (field.field_offset) {
    case difficulty_level_offset: return std::string(difficulty_name(value));
    case player_civilization_offset: {
      const std::string name = locale_text(race_list.at(static_cast<std::size_t>(value)));
      return name.empty() ? "civilization " + std::to_string(value) : name;
    }
    default: {
      const std::string name(technology_name(value));
      return name.empty() ? "technology " + std::to_string(value) : name;
    }
  }
}

// --- The words -------------------------------------------------------------------------------

constexpr std::string_view list_usage = "varnhol --list [--json] FOLDER";
constexpr std::string_view set_usage = "varnhol --set SLOT FIELD=VALUE FOLDER";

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
  const auto* const field =
      std::find_if(fields.begin(), fields.end(),
                   [field_name](const Field& f) { return same_in_any_case(f.name, field_name); });
  if (field == fields.end()) {
    throw UsageError{"no field " + quoted(field_name) + "; the fields are " + field_names() + ": " +
                     std::string(set_usage)};
  }
  if (equals == std::string::npos) {
    throw UsageError{std::string(field->name) + " needs a value: " + std::string(field->name) +
                     "=VALUE"};
  }
  const std::string typed = assignment->substr(equals + 1);
  std::optional<int> value;
  switch (field->field_offset) {
    case difficulty_level_offset:
      value = chosen_value(field->name, typed, difficulty_choices());
      break;
    case research_target_offset:
      value = chosen_value(field->name, typed, discovery_choices());
      break;
    default: break;  // race names come from the slot file
  }
  const std::string save_directory = folder_words(words, set_option, set_usage);

  const bool race = field->field_offset == player_civilization_offset;
  SaveFolder folder(save_directory);
  const std::optional<SlotReading> reading = slot_reading(folder, slot, race);
  if (!reading) {
    throw Failure(FailureKind::PathNotFound, slot_file_name(save_directory, slot),
                  Reason::NoFileToEdit);
  }
  // A slot the overview cannot show cannot be edited there either.
  difficulty_name_of(reading->summary.file, reading->summary.difficulty_level);
  if (race) value = chosen_value(field->name, typed, race_choices(reading->race_list));

  const StartedEdit started =
      start_edit(save_directory, slot, MenuChoice{edit_index(*field), reading->summary});
  const std::string said = "slot " + std::to_string(slot) + " " + std::string(field->name) + ": ";
  const auto chosen = static_cast<std::int16_t>(*value);
  LineAnswer answer;
  if (chosen == started.edit_value) {
    answer.output =
        said + "already " + value_text(*field, chosen, reading->race_list) + ", nothing written\n";
    return answer;
  }
  end_edit(started, chosen);
  answer.output = said + value_text(*field, started.edit_value, reading->race_list) + " -> " +
                  value_text(*field, chosen, reading->race_list) + "\n";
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
