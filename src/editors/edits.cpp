#include "editors/edits.hpp"

#include <utility>

#include "screen/locale_text.hpp"
#include "tables/failure.hpp"
#include "tables/reference_tables.hpp"

namespace varnhol {

namespace {

const Edit& edit_at(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= edits.size()) {
    throw Failure(FailureKind::SubscriptOutOfRange);
  }
  return edits[static_cast<std::size_t>(index)];
}

// The game's own spellings, kept as it shows them, and the dictionary's, which a user may type.
struct Spelling {
  std::string_view game;
  std::string_view dictionary;
};
constexpr std::array spellings{Spelling{"Emporer", "Emperor"}, Spelling{"Masonary", "Masonry"}};

std::string alias_of(std::string_view name) {
  for (const Spelling& spelling : spellings) {
    if (spelling.game == name) return std::string(spelling.dictionary);
  }
  return {};
}

// The values an editor lists, lowest to highest, each named as the editor names it.
template <typename Name>
EditValues listed_values(const SelectionRules& rules, Name name) {
  EditValues values{{}, rules.lowest, rules.highest};
  for (int value = rules.lowest; value <= rules.highest; ++value) {
    std::string shown = name(value);
    std::string alias = alias_of(shown);
    values.named.push_back({value, std::move(shown), std::move(alias)});
  }
  return values;
}

// A name given, or the value's number where the name is empty.
std::string named_or_numbered(const std::string& name, std::string_view what, int value) {
  return name.empty() ? std::string(what) + " " + std::to_string(value) : name;
}

}  // namespace

EditValues difficulty_values(const RaceList&) {
  return listed_values(difficulty_change_selection,
                       [](int level) { return std::string(difficulty_name(level)); });
}

// The race change lists the slot file's civilization names; entry 0 is never read and is empty.
EditValues race_values(const RaceList& race_list) {
  return listed_values(race_change_selection, [&race_list](int civilization) {
    return locale_text(race_list.at(static_cast<std::size_t>(civilization)));
  });
}

EditValues discovery_values(const RaceList&) {
  return listed_values(discovery_change_selection,
                       [](int technology) { return std::string(technology_name(technology)); });
}

std::string difficulty_value_name(int level, const RaceList&) {
  return std::string(difficulty_name(level));
}

std::string race_value_name(int civilization, const RaceList& race_list) {
  return named_or_numbered(locale_text(race_list.at(static_cast<std::size_t>(civilization))),
                           "civilization", civilization);
}

std::string discovery_value_name(int technology, const RaceList&) {
  return named_or_numbered(std::string(technology_name(technology)), "technology", technology);
}

// An unsigned word, as stored.
std::string number_value_name(int value, const RaceList&) {
  return std::to_string(static_cast<std::uint16_t>(value));
}

StartedEdit start_table_edit(std::string save_directory, int save_slot, int edit,
                             const Summary& summary) {
  const Edit& row = edit_at(edit);
  return StartedEdit{.save_directory = std::move(save_directory),
                     .save_slot = save_slot,
                     .edit = edit,
                     .edit_value = row.start_value(summary),
                     .slot_file = summary.file,
                     .word_offset = row.word_offset(summary)};
}

StartedEdit start_edit(std::string save_directory, int save_slot, const MenuChoice& choice) {
  if (choice.index < 0 || static_cast<std::size_t>(choice.index) >= menu_edits.size()) {
    throw Failure(FailureKind::SubscriptOutOfRange);
  }
  return start_table_edit(std::move(save_directory), save_slot,
                          menu_edits[static_cast<std::size_t>(choice.index)], choice.summary);
}

void end_edit(const StartedEdit& started, std::int16_t chosen_value) {
  // Decided here, where every edit ends, so that no editor has to know it.
  if (chosen_value == started.edit_value) return;
  SaveFolder folder(started.save_directory);
  field_write(folder, started.save_slot, started.slot_file, started.word_offset, chosen_value);
}

bool run_edit(Grid& grid, Console& console, const std::string& save_directory, int save_slot,
              const MenuChoice& choice) {
  const StartedEdit started = start_edit(save_directory, save_slot, choice);
  const auto chosen = edit_at(started.edit).run(grid, console, started);
  if (!chosen) return false;
  end_edit(started, static_cast<std::int16_t>(*chosen));
  return true;
}

}  // namespace varnhol
