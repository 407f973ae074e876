/*
 * Makes chosen calls of a named call table fail, or move fewer bytes, at a planned use. A
 * FaultPlan holds one of a few fixed places while it lives; planned_error counts each call there
 * and answers with the error due, if any. planned_length must be asked right after planned_error
 * for the same call, because the two share one flag.
 */
#include "tables/fault_plan.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace varnhol::faults {
namespace {

// What a living FaultPlan has counted and planned.
struct PlanState {
  CallTable table;
  std::vector<FaultPlan::Fault> faults;
  std::vector<bool> fired;
  std::vector<int> counts;
};

// One place for each table that may have a plan at once; a signal handler may look through them,
// so none is made or freed while it could.
constexpr std::size_t most_tables = 4;
std::array<std::optional<PlanState>, most_tables> plans;

// Whether the last call that planned_error answered is to move only half of its bytes.
bool last_call_short = false;

std::optional<PlanState>* plan_for(std::string_view table) {
  for (auto& plan : plans) {
    if (plan && plan->table.name == table) return &plan;
  }
  return nullptr;
}

std::size_t index_of(const CallTable& table, std::string_view name) {
  const auto found = std::find(table.calls.begin(), table.calls.end(), name);
  if (found == table.calls.end()) {
    throw std::invalid_argument("no system call " + std::string(name) + " in the table of " +
                                std::string(table.name));
  }
  return static_cast<std::size_t>(found - table.calls.begin());
}

PlanState& living(std::string_view table) {
  auto* plan = plan_for(table);
  if (plan == nullptr) throw std::logic_error("no FaultPlan is living");
  return **plan;
}

}  // namespace

std::optional<int> planned_error(std::string_view table, std::string_view call) {
  // Cleared before anything else, so that a short transfer nobody collected cannot cut a later
  // call.
  last_call_short = false;
  auto* found = plan_for(table);
  if (found == nullptr) return std::nullopt;
  PlanState& plan = **found;
  // Counted from 1: the first call matches a fault whose nth is 1, and an nth of 0 never fires.
  const int nth = ++plan.counts[index_of(plan.table, call)];
  for (std::size_t i = 0; i < plan.faults.size(); ++i) {
    const FaultPlan::Fault& fault = plan.faults[i];
    if (fault.call != call || fault.nth != nth) continue;
    plan.fired[i] = true;
    if (fault.meanwhile) fault.meanwhile();
    // Set after meanwhile has run, since a planned_error call made from inside it would clear the
    // flag again.
    last_call_short = fault.short_transfer;
    // An error of 0 lets the call go ahead, for a fault that only runs meanwhile or shortens the
    // transfer.
    if (fault.error == 0) return std::nullopt;
    return fault.error;
  }
  return std::nullopt;
}

std::size_t planned_length(std::size_t asked) {
  const bool cut = std::exchange(last_call_short, false);
  // Half is rounded down, 5 to 2, but a length of 1 stays 1, since 0 would no longer be a
  // transfer.
  return cut && asked > 1 ? asked / 2 : asked;
}

FaultPlan::FaultPlan(CallTable table, std::vector<Fault> faults) : table_(table.name) {
  if (plan_for(table.name) != nullptr) throw std::logic_error("a FaultPlan is already living");
  // Called only for its exception: a misspelt call is refused before a place is taken, instead of
  // never firing.
  for (const Fault& fault : faults) index_of(table, fault.call);
  auto* const free =
      std::find_if(plans.begin(), plans.end(), [](const auto& plan) { return !plan; });
  if (free == plans.end()) throw std::logic_error("too many tables have a FaultPlan");
  // fired is sized while faults still holds its entries; the move comes after.
  PlanState state{
      table, {}, std::vector<bool>(faults.size(), false), std::vector<int>(table.calls.size(), 0)};
  state.faults = std::move(faults);
  *free = std::move(state);
}

FaultPlan::~FaultPlan() {
  if (auto* plan = plan_for(table_)) plan->reset();
}

int FaultPlan::count(std::string_view call) const {
  const PlanState& plan = living(table_);
  return plan.counts[index_of(plan.table, call)];
}

bool FaultPlan::all_fired() const {
  const PlanState& plan = living(table_);
  return std::all_of(plan.fired.begin(), plan.fired.end(), [](bool fired) { return fired; });
}

}  // namespace varnhol::faults
