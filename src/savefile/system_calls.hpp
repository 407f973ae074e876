// The file layer's system calls, as every platform offers them to its tests. Each platform's file
// code (slot_file_posix.cpp, slot_file_windows.cpp) calls the system only through one table of
// its own, one entry per call it makes; the program itself runs with the system's calls in every
// entry and sees no difference. A test makes chosen calls fail for the length of a FaultPlan, as
// the system would answer them (errno set on POSIX, SetLastError on Windows), and counts the calls
// that a whole journey makes, so the faults it tries come from what the code really does.
//
// The platform's file defines the table and its names; the plan is shared (system_calls.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace varnhol::system_calls {

// The names of the entries of this platform's table, in table order ("open", "fstat", "pread",
// ... on POSIX; "CreateFileW", "ReadFile", ... on Windows).
std::span<const std::string_view> call_names();

// The error numbers that the file code tells apart (errno values on POSIX, Win32 error codes on
// Windows): every error its mapping onto messages names.
std::span<const int> known_errors();
// An error number that no mapping names, answered as an unexpected system error.
int unknown_error();

// While a FaultPlan lives, every call through the table is counted by its entry, and each of its
// faults makes the `nth` call (counted from 1 since the plan began) of entry `call` fail with
// `error` without reaching the system (a call that the system carries out whatever it answers,
// as POSIX close, is made, and then answers `error`). A fault's `meanwhile` runs when that call
// comes, before it answers: what another program does at that moment (appends to the file, writes
// over the word, sends a signal). A fault with error 0 fails nothing: the call is made after its
// `meanwhile`. A fault with `short_transfer` makes a read or a write of its entry move only the
// first half of the bytes it was asked for (one byte of two), as a signal or a file-size limit can
// cut one short; a call of one byte, or of an entry that moves no bytes, is made whole. Only one
// plan lives at a time.
class FaultPlan {
 public:
  struct Fault {
    std::string_view call;
    int nth = 1;
    int error = 0;
    std::function<void()> meanwhile = {};
    bool short_transfer = false;
  };

  explicit FaultPlan(std::vector<Fault> faults = {});
  FaultPlan(const FaultPlan&) = delete;
  FaultPlan& operator=(const FaultPlan&) = delete;
  ~FaultPlan();  // the system's calls are back in every entry

  // How many calls of entry `call` were made since the plan began, failed ones included.
  int count(std::string_view call) const;
  // Whether every fault of the plan was reached.
  bool all_fired() const;
};

// For the platform's table, at every call: counts the call of entry `call` while a plan lives,
// runs what its fault does meanwhile, and gives the error the fault fails it with; nothing when
// the call is to reach the system. For a call that moves bytes, `length` is the count it was asked
// for, which a short transfer cuts.
std::optional<int> planned_error(std::string_view call, std::size_t* length = nullptr);

}  // namespace varnhol::system_calls
