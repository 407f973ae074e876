// The file layer's system calls, as every platform offers them to its tests. Each platform's file
// code (slot_file_posix.cpp, slot_file_windows.cpp) calls the system only through one table of
// its own, one entry per call it makes; the program itself runs with the system's calls in every
// entry and sees no difference. A test makes chosen calls fail for the length of a FaultPlan, as
// the system would answer them (errno set on POSIX, SetLastError on Windows), and counts the calls
// that a whole journey makes, so the faults it tries come from what the code really does.
//
// The platform's file defines the table and its names; the plan is shared with the terminal's
// table (tables/fault_plan.hpp).
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tables/fault_plan.hpp"

namespace varnhol::system_calls {

// The names of the entries of this platform's table, in table order ("open", "fstat", "pread",
// ... on POSIX; "CreateFileW", "ReadFile", ... on Windows).
std::span<const std::string_view> call_names();

// The error numbers that the file code tells apart (errno values on POSIX, Win32 error codes on
// Windows): every error its mapping onto messages names.
std::span<const int> known_errors();
// An error number that no mapping names, answered as an unexpected system error.
int unknown_error();

// The file layer's table, for the shared fault plan (tables/fault_plan.hpp).
faults::CallTable call_table();

// A fault plan for the file layer's table: every call through it is counted, and each fault fails
// the call it names as the platform's system would.
class FaultPlan : public faults::FaultPlan {
 public:
  using Fault = faults::FaultPlan::Fault;
  explicit FaultPlan(std::vector<Fault> faults = {})
      : faults::FaultPlan(call_table(), std::move(faults)) {}
};

// For the platform's table, at every call: what faults::planned_error gives for the file
// layer's table.
std::optional<int> planned_error(std::string_view call);

}  // namespace varnhol::system_calls
