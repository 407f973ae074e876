/*
 * Builds the expected overview text from one fixed list of rows. demo_overview_rows pads it to a
 * full screen, joined makes one string of such rows, and demo_overview_lines takes just the top
 * four.
 */
#include "overview_pictures.hpp"

namespace varnhol::testing {

std::vector<std::string> demo_overview_rows(int pointer_slot) {
  // "Emporer" is the game's own spelling.
  std::vector<std::string> rows{
      "  Lord Babbage of the Babylonians, has $ 340 , discovering Monarchy",
      "  King Ramesses of the Egyptians, has $ 4660 , discovering Pottery",
      "  Chief Ménélik of the Zulus, has $ 500 , discovering NOT DISCOVERING ANYTHING",
      "  Emporer Stalin of the Russians, has $ 65535 , discovering Future Technology",
  };
  // Replaces the leading blank, one byte, by a glyph of three bytes; the row still has as many
  // glyphs. Slots 0 to 3 have a row here.
  if (pointer_slot >= 0) rows[static_cast<std::size_t>(pointer_slot)].replace(0, 1, "►");
  // Twenty empty rows follow the four saves, which puts the key help on row 25.
  rows.resize(24);
  rows.emplace_back("[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits");
  return rows;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (k > 0) out += '\n';
    out += rows[k];
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string demo_overview_lines() {
  const auto rows = demo_overview_rows(-1);
  std::string out;
  for (std::size_t k = 0; k < 4; ++k) out += rows[k] + '\n';
  return out;
}

}  // namespace varnhol::testing
