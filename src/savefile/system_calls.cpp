// The fault plan that every platform's table of system calls answers to.
#include "savefile/system_calls.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace varnhol::system_calls {
namespace {

// What the one living FaultPlan has counted and planned.
struct PlanState {
  std::vector<FaultPlan::Fault> faults;
  std::vector<bool> fired;
  std::vector<int> counts = std::vector<int>(call_names().size(), 0);
};
std::optional<PlanState> plan;

std::size_t index_of(std::string_view name) {
  const std::span<const std::string_view> names = call_names();
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) throw std::invalid_argument("no system call " + std::string(name));
  return static_cast<std::size_t>(found - names.begin());
}

}  // namespace

std::optional<int> planned_error(std::string_view call, std::size_t* length) {
  if (!plan) return std::nullopt;
  const int nth = ++plan->counts[index_of(call)];
  for (std::size_t i = 0; i < plan->faults.size(); ++i) {
    const FaultPlan::Fault& fault = plan->faults[i];
    if (fault.call != call || fault.nth != nth) continue;
    plan->fired[i] = true;
    if (fault.meanwhile) fault.meanwhile();
    if (fault.short_transfer && length != nullptr && *length > 1) *length /= 2;
    if (fault.error == 0) return std::nullopt;
    return fault.error;
  }
  return std::nullopt;
}

FaultPlan::FaultPlan(std::vector<Fault> faults) {
  if (plan) throw std::logic_error("a FaultPlan is already living");
  for (const Fault& fault : faults) index_of(fault.call);
  plan.emplace();
  plan->fired.assign(faults.size(), false);
  plan->faults = std::move(faults);
}

FaultPlan::~FaultPlan() { plan.reset(); }

int FaultPlan::count(std::string_view call) const { return plan->counts[index_of(call)]; }

bool FaultPlan::all_fired() const {
  return std::all_of(plan->fired.begin(), plan->fired.end(), [](bool fired) { return fired; });
}

}  // namespace varnhol::system_calls
