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

// The technologies the discovery change lists, and the game's own "not discovering" (-1), which
// the command line takes back as the listing shows it.
EditValues discovery_values(const RaceList&) {
  EditValues values = listed_values(discovery_change_selection, [](int technology) {
    return std::string(technology_name(technology));
  });
  values.named.push_back({not_discovering,
                          std::string(technology_name(adjusted_research_target(not_discovering))),
                          "none"});
  return values;
}

std::string difficulty_value_name(int level, const RaceList&) {
  return std::string(difficulty_name(level));
}

std::string race_value_name(int civilization, const RaceList& race_list) {
  return named_or_numbered(locale_text(race_list.at(static_cast<std::size_t>(civilization))),
                           "civilization", civilization);
}

// As the overview names a research target; a stored number no technology has is added to it.
std::string discovery_value_name(int technology, const RaceList&) {
  const int adjusted = adjusted_research_target(static_cast<std::int16_t>(technology));
  std::string name =
      named_or_numbered(std::string(technology_name(adjusted)), "technology", technology);
  if (adjusted == technology || technology == not_discovering) return name;
  return name + " (" + std::to_string(technology) + ")";
}

// An unsigned word, as stored.
std::string number_value_name(int value, const RaceList&) {
  return std::to_string(static_cast<std::uint16_t>(value));
}

namespace {

StartedEdit started_from(std::string save_directory, int save_slot, int edit,
                         const Summary& summary, bool from_stored_word) {
  const Edit& row = edit_at(edit);
  const int offset = row.word_offset(summary);
  return StartedEdit{
      .save_directory = std::move(save_directory),
      .save_slot = save_slot,
      .edit = edit,
      .edit_value = from_stored_word ? summary.word_at(offset) : row.start_value(summary),
      .slot_file = summary.file,
      .word_offset = offset};
}

}  // namespace

StartedEdit start_table_edit(std::string save_directory, int save_slot, int edit,
                             const Summary& summary) {
  return started_from(std::move(save_directory), save_slot, edit, summary, true);
}

StartedEdit start_edit(std::string save_directory, int save_slot, const MenuChoice& choice) {
  if (choice.index < 0 || static_cast<std::size_t>(choice.index) >= menu_edits.size()) {
    throw Failure(FailureKind::SubscriptOutOfRange);
  }
  return started_from(std::move(save_directory), save_slot,
                      menu_edits[static_cast<std::size_t>(choice.index)], choice.summary, false);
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
