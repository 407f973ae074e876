// Synthetic saved games, made by Varnhol's own code for the demo and the tests. Only the fields
// Varnhol reads are meaningful; every other byte is random filler, so that a stray write shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnhol::demo {

struct CivilizationFields {
  std::string leader_name;        // at most 14 bytes
  std::string civilization_name;  // at most 12 bytes
  std::uint16_t treasury = 0;
};

struct SaveFields {
  std::int16_t player_civilization = 0;
  std::int16_t difficulty_level = 0;
  std::int16_t research_target = 0;
  CivilizationFields civilizations[8];
};

// A saved game of `length` bytes (at least 328 for every field to fit) holding `fields`, random
// filler from `seed` elsewhere. A name shorter than its field ends with a zero byte.
std::vector<unsigned char> make_save(const SaveFields& fields, std::uint32_t seed,
                                     std::size_t length = 4096);

// The four demo slots: distinct levels, civilizations, leaders, treasuries and research targets,
// one name with bytes above 127. Each player runs a civilization from 1 to 7, as in a game's save:
// civilization 0 is the race screen's blank row.
SaveFields demo_slot(int slot);

// Writes CIVIL0.SVE to CIVIL3.SVE into `directory` (which must exist), replacing what is there.
void write_demo_saves(const std::string& directory);

void write_file(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> read_file(const std::string& path);

}  // namespace varnhol::demo
