/*
 * Pins the lookup tables by position: where each civilization's fields lie, the difficulty names
 * and the technology names. Landmarks fix chosen technology numbers, while a second test checks
 * every name from 1 to 68 for form and uniqueness. The last test covers indexes outside the
 * tables, which must raise a Failure instead of giving an answer. The tests share no state, so
 * their order does not matter.
 */
#include "tables/reference_tables.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <string>

#include "tables/failure.hpp"

namespace varnhol {
namespace {

// Per civilization the leader name moves by 14, the civilization name by 12 and the treasury by 2.
// For civilization 3 that gives 16 + 42 = 58, 128 + 36 = 164 and 313 + 6 = 319.
TEST(ReferenceTables, PositionTablesForEveryCivilization) {
  struct Row {
    int civilization, leader_name, civilization_name, treasury;
  };
  constexpr Row rows[] = {
      {0, 16, 128, 313}, {1, 30, 140, 315}, {2, 44, 152, 317},  {3, 58, 164, 319},
      {4, 72, 176, 321}, {5, 86, 188, 323}, {6, 100, 200, 325}, {7, 114, 212, 327},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("civilization " + std::to_string(row.civilization));
    EXPECT_EQ(leader_name_offset(row.civilization), row.leader_name);
    EXPECT_EQ(civilization_name_offset(row.civilization), row.civilization_name);
    EXPECT_EQ(treasury_position(row.civilization), row.treasury);
  }
}

TEST(ReferenceTables, DifficultyNames) {
  constexpr std::string_view names[] = {"Chief", "Lord", "Prince", "King", "Emporer"};
  // names needs an entry for every level below difficulty_count, so the two have to grow together.
  for (int level = 0; level < difficulty_count; ++level) {
    EXPECT_EQ(difficulty_name(level), names[level]) << "level " << level;
  }
}

TEST(ReferenceTables, TechnologyLandmarks) {
  struct Landmark {
    int technology;
    std::string_view name;
  };
  // Names are compared exactly, so "Masonary" has to stay spelled as the table has it.
  constexpr Landmark landmarks[] = {
      {1, "Code of Laws"},       {2, "Currency"},
      {16, "Masonary"},          {25, "Ceremonial Burial"},
      {31, "Horseback-riding"},  {42, "Pottery"},
      {57, "Super Conductor"},   {59, "Genetic Engineering"},
      {65, "Labor Union"},       {66, "Fusion Power"},
      {67, "Future Technology"}, {68, "NOT DISCOVERING ANYTHING"},
  };
  for (const Landmark& landmark : landmarks) {
    EXPECT_EQ(technology_name(landmark.technology), landmark.name)
        << "technology " << landmark.technology;
  }
}

// A dropped, doubled or mistyped entry shifts or breaks the list even between the landmarks.
TEST(ReferenceTables, TechnologyNamesOneToSixtyEightAreDistinctPlainNames) {
  // Holds views, not copies, so the text behind technology_name has to outlive the loop.
  std::set<std::string_view> seen;
  for (int technology = 1; technology <= 68; ++technology) {
    const std::string_view name = technology_name(technology);
    SCOPED_TRACE("technology " + std::to_string(technology) + " \"" + std::string(name) + "\"");
    EXPECT_FALSE(name.empty());
    // 24 is the length of "NOT DISCOVERING ANYTHING", the longest of the landmarks.
    EXPECT_LE(name.size(), 24u);
    EXPECT_NE(name.front(), ' ');
    EXPECT_NE(name.back(), ' ');
    for (const char c : name) {
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '-');
    }
    EXPECT_TRUE(seen.insert(name).second) << "named twice";
  }
}

// These numbers are inside the table but have no name: they answer with an empty text, whereas 100
// raises a Failure.
TEST(ReferenceTables, TechnologyZeroAndSixtyNineToNinetyNineAreEmpty) {
  EXPECT_EQ(technology_name(0), "");
  for (int technology = 69; technology < technology_count; ++technology) {
    EXPECT_EQ(technology_name(technology), "") << "technology " << technology;
  }
}

// Tries the first index past each end, then some far ones. Doubling INT_MIN would overflow an int,
// so treasury_position has to check its range before such arithmetic.
TEST(ReferenceTables, LookupsOutsideTheirTablesStopWithSubscriptOutOfRange) {
  struct Case {
    const char* lookup;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"difficulty 5", [] { difficulty_name(5); }},
      {"difficulty -1", [] { difficulty_name(-1); }},
      {"leader name of civilization 8", [] { leader_name_offset(8); }},
      {"leader name of civilization -1", [] { leader_name_offset(-1); }},
      {"civilization name of civilization 8", [] { civilization_name_offset(8); }},
      {"civilization name of civilization -1", [] { civilization_name_offset(-1); }},
      {"treasury of civilization 8", [] { treasury_position(8); }},
      {"treasury of civilization -1", [] { treasury_position(-1); }},
      {"treasury of civilization INT_MIN", [] { treasury_position(INT_MIN); }},
      {"technology 100", [] { technology_name(100); }},
      {"technology -1", [] { technology_name(-1); }},
      {"technology 32767", [] { technology_name(32767); }},
      {"technology INT_MIN", [] { technology_name(INT_MIN); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookup);
    try {
      c.call();
      // Reached only when the lookup returned. An exception of another type passes the handler
      // below and GoogleTest reports it as a failure.
      ADD_FAILURE() << "answered instead of stopping";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::SubscriptOutOfRange);
      EXPECT_STREQ(failure.what(), "Subscript out of range");
      EXPECT_EQ(failure.path(), "");
    }
  }
}

}  // namespace
}  // namespace varnhol
