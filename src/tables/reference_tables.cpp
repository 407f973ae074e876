/*
 * Answers each lookup from a table fixed at compile time: three of positions computed as
 * arithmetic series, two of names written out. The accessors go through lookup, which checks the
 * index and returns a copy, except technology_name, whose valid range is longer than its table.
 * The views returned point at string literals, so they stay valid for the whole run.
 */
#include "tables/reference_tables.hpp"

#include <array>
#include <cstddef>

#include "tables/failure.hpp"

namespace varnhol {

namespace {

// Entry i is first + step * i, so arithmetic<8>(16, 14) gives 16, 30, 44 and so on to 114.
template <std::size_t N>
constexpr std::array<int, N> arithmetic(int first, int step) {
  std::array<int, N> table{};
  for (std::size_t i = 0; i < N; ++i) table[i] = first + step * static_cast<int>(i);
  return table;
}

// The last leader name starts at 114 and fills 14 bytes, so it ends just where the civilization
// names begin, at 128.
constexpr auto leader_name_offsets = arithmetic<civilization_count>(16, 14);
constexpr auto civilization_name_offsets = arithmetic<civilization_count>(128, 12);
// These count from 1, unlike the two tables above: civilization 0's treasury word starts at offset
// 312.
constexpr auto treasury_positions = arithmetic<civilization_count>(313, 2);

// "Emporer" and "Masonary" below are the game's own spellings, kept as the game shows them.
constexpr std::array<std::string_view, difficulty_count> difficulty_names{"Chief", "Lord", "Prince",
                                                                          "King", "Emporer"};

// clang-format off
constexpr std::array<std::string_view, 69> named_technologies{
    "",
    "Code of Laws", "Currency", "Atomic Theory", "Democracy", "Monarchy", "Astronomy",
    "Mapmaking", "Navigation", "Mathematics", "Medicine", "Physics", "Engineering",
    "University", "Magnetism", "Electronics", "Masonary", "Bronze Working", "Iron Working",
    "Bridge Building", "Invention", "Computers", "Writing", "Steam Engine", "Trade",
    "Ceremonial Burial", "Mysticism", "Nuclear Fission", "Philosophy", "Religion", "Literacy",
    "Horseback-riding", "Feudalism", "The Wheel", "Gunpowder", "Industrialization",
    "Chemistry", "Combustion", "Flight", "Advanced Flight", "Space Flight",
    "Mass Production", "Pottery", "Communism", "The Republic", "Construction", "Rocketry",
    "The Corporation", "Metallurgy", "Railroad", "Nuclear Power", "Theory of Gravity",
    "Steel", "Banking", "Electricity", "Refining", "Explosives", "Super Conductor",
    "Automobile", "Genetic Engineering", "Plastics", "Recycling", "Chivalry", "Robotics",
    "Conscription", "Labor Union", "Fusion Power", "Future Technology",
    "NOT DISCOVERING ANYTHING"};
// clang-format on

static_assert(leader_name_offsets[7] == 114);
static_assert(civilization_name_offsets[0] == 128);
static_assert(treasury_positions[7] == 327);
// A name dropped or doubled in the list shifts those after it; these three checks pin numbers 16,
// 42 and 66.
static_assert(named_technologies[16] == "Masonary");
static_assert(named_technologies[42] == "Pottery");
static_assert(named_technologies[66] == "Fusion Power");

template <typename Table>
auto lookup(const Table& table, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= table.size()) {
    throw Failure(FailureKind::SubscriptOutOfRange);
  }
  return table[static_cast<std::size_t>(index)];
}

}  // namespace

int leader_name_offset(int civilization) { return lookup(leader_name_offsets, civilization); }

int civilization_name_offset(int civilization) {
  return lookup(civilization_name_offsets, civilization);
}

int treasury_position(int civilization) { return lookup(treasury_positions, civilization); }

std::string_view difficulty_name(int level) { return lookup(difficulty_names, level); }

std::string_view technology_name(int technology) {
  // The bound is technology_count, not the table's size: 68 reads the last entry, 69 gives the
  // empty text and 100 throws.
  if (technology < 0 || technology >= technology_count) {
    throw Failure(FailureKind::SubscriptOutOfRange);
  }
  // Entries 69 to 99 exist and are empty.
  if (technology >= static_cast<int>(named_technologies.size())) return {};
  return named_technologies[static_cast<std::size_t>(technology)];
}

}  // namespace varnhol
