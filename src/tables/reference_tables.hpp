// The game's names and the saved game's per-civilization positions, as constant data.
// Every lookup outside its table throws Failure(SubscriptOutOfRange); none clamps.
#pragma once

#include <string_view>

namespace varnhol {

inline constexpr int civilization_count = 8;
inline constexpr int difficulty_count = 5;
inline constexpr int technology_count = 100;

// Offset (from 0) of civilization c's 14-byte leader name: 16 + 14c.
int leader_name_offset(int civilization);
// Offset (from 0) of civilization c's 12-byte civilization name: 128 + 12c.
int civilization_name_offset(int civilization);
// Position (from 1) of civilization c's treasury word: 313 + 2c.
int treasury_position(int civilization);
// "Chief" ... "Emporer" for levels 0 to 4.
std::string_view difficulty_name(int level);
// Technology 1 to 66 the ordinary names, 67 "Future Technology", 68 "NOT DISCOVERING ANYTHING";
// 0 and 69 to 99 the empty text.
std::string_view technology_name(int technology);

}  // namespace varnhol
