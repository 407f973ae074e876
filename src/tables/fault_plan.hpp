// The fault plan that every table of system calls answers to: the file layer's on each platform
// (savefile/system_calls.hpp) and the POSIX terminal's (screen/terminal_calls_posix.hpp). Code
// that reaches the system through such a table calls one entry per system call; the program runs
// with the system's calls in every entry and sees no difference. A test makes chosen calls of one
// table fail for the length of a FaultPlan, as the system would answer them, and counts the calls
// that a whole journey makes, so the faults it tries come from what the code really does.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace varnhol::faults {

// One table of system calls: what it is called, and its entries' names in table order.
struct CallTable {
  std::string_view name;
  std::span<const std::string_view> calls;
};

// While a FaultPlan lives, every call through its table is counted by its entry, and each of its
// faults makes the `nth` call (counted from 1 since the plan began) of entry `call` fail with
// `error` without reaching the system (a call that the system carries out whatever it answers,
// as POSIX close, is made, and then answers `error`). A fault's `meanwhile` runs when that call
// comes, before it answers: what another program does at that moment (appends to the file, writes
// over the word, sends a signal). A fault with error 0 fails nothing: the call is made after its
// `meanwhile`. A fault with `short_transfer` makes a read or a write of its entry move only the
// first half of the bytes it was asked for (one byte of two), as a signal or a file-size limit can
// cut one short; a call of one byte, or of an entry that moves no bytes, is made whole. One plan
// lives at a time for each table; plans for different tables may live together.
class FaultPlan {
 public:
  struct Fault {
    std::string_view call;
    int nth = 1;
    int error = 0;
    std::function<void()> meanwhile = {};
    bool short_transfer = false;
  };

  // Throws std::invalid_argument for a fault whose call the table has no entry for, and
  // std::logic_error while another plan for the table lives.
  FaultPlan(CallTable table, std::vector<Fault> faults = {});
  FaultPlan(const FaultPlan&) = delete;
  FaultPlan& operator=(const FaultPlan&) = delete;
  ~FaultPlan();  // the system's calls are back in every entry of the table

  // How many calls of entry `call` were made since the plan began, failed ones included.
  int count(std::string_view call) const;
  // Whether every fault of the plan was reached.
  bool all_fired() const;

 private:
  std::string_view table_;
};

// For a table, at every call: counts the call of entry `call` while a plan for `table` lives,
// runs what its fault does meanwhile, and gives the error the fault fails it with; nothing when
// the call is to reach the system. Only what a signal handler may do, but for what the fault's
// own `meanwhile` does.
std::optional<int> planned_error(std::string_view table, std::string_view call);

// For a call that moves bytes, right after planned_error let it reach the system: how many of the
// `asked` bytes it moves, which a short transfer planned for it cuts to half.
std::size_t planned_length(std::size_t asked);

}  // namespace varnhol::faults
