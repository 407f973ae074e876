/*
 * Takes a test to the state just after a menu choice by running the overview and then the action
 * menu on scripted keys over demo slots. Each screen's answer is checked before the next step, and
 * a wrong one throws. The helpers supply slot contents, file bytes and expected highlights.
 */
#include "after_menu.hpp"

#include <stdexcept>

#include "editors/edits.hpp"
#include "screens/action_menu.hpp"
#include "screens/slot_overview.hpp"

namespace varnhol::testing {

AfterMenu::AfterMenu(const demo::SaveFields& chosen, int slot, int menu_row) {
  write_slots(directory, demo_slots_with(slot, chosen));
  state.save_directory = directory.save_directory();

  std::vector<KeyText> overview_keys(static_cast<std::size_t>(slot), key::down);
  overview_keys.push_back(key::enter);
  ScriptedConsole overview(overview_keys);
  if (run_slot_overview(grid, overview, state.save_directory) != slot)
    throw std::runtime_error("overview");
  state.save_slot = slot;

  // Row 10 needs no Down and row 13 needs three; menu_row must be at least 10, since a negative
  // difference would become a huge count.
  std::vector<KeyText> menu_keys(static_cast<std::size_t>(menu_row - 10), key::down);
  menu_keys.push_back(key::enter);
  ScriptedConsole menu(menu_keys);
  const auto choice = run_action_menu(grid, menu, state.save_directory, slot, edit_menu_lines);
  if (!choice || first_menu_row + choice->index != menu_row) throw std::runtime_error("menu");
  state = start_edit(state.save_directory, slot, *choice);
}

std::vector<std::vector<unsigned char>> AfterMenu::files() const {
  std::vector<std::vector<unsigned char>> bytes;
  for (int s = 0; s < 4; ++s) bytes.push_back(demo::read_file(directory.slot_path(s)));
  return bytes;
}

demo::SaveFields race_change_slot(std::int16_t player_civilization) {
  demo::SaveFields fields = demo::demo_slot(1);
  fields.player_civilization = player_civilization;
  fields.civilizations[4].civilization_name = "";
  fields.civilizations[6].civilization_name = "G\x81rkhas";
  return fields;
}

std::string highlight_at(int row, int column, std::size_t length) {
  if (length == 0) return std::string(24, '\n');
  // Row 3, column 5, length 2 gives two breaks, four dots, ## and 22 breaks: 24 breaks in total,
  // as for no highlight.
  return std::string(static_cast<std::size_t>(row - 1), '\n') +
         std::string(static_cast<std::size_t>(column - 1), '.') + std::string(length, '#') +
         std::string(static_cast<std::size_t>(25 - row), '\n');
}

}  // namespace varnhol::testing
