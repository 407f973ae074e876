// One entry of a table of system calls that answer a failure with a value of their own (-1, a null
// pointer, 0 for isatty) and errno: the POSIX file layer's and the POSIX terminal's. Each entry
// asks its table's fault plan (`Planned`, tables/fault_plan.hpp) at every call; a call that the
// system carries out whatever it answers (close frees the descriptor even when it reports an
// error) is made by a fault too, which then only changes the answer. Only what a signal handler
// may do.
#pragma once

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

#include "tables/fault_plan.hpp"

namespace varnhol::faults {

template <typename Result>
constexpr Result failure_answer() {
  if constexpr (std::is_pointer_v<Result>) {
    return nullptr;
  } else {
    return static_cast<Result>(-1);
  }
}

template <std::optional<int> (*Planned)(std::string_view), typename Function>
struct SystemCall;

template <std::optional<int> (*Planned)(std::string_view), typename Result, typename... Parameters>
struct SystemCall<Planned, Result(Parameters...)> {
  std::string_view name;
  Result (*system)(Parameters...);
  bool made_when_failing = false;
  Result failed = failure_answer<Result>();

  Result operator()(Parameters... arguments) const {
    const std::optional<int> error = Planned(name);
    if (!error) {
      // The byte count of a read or a write (pread, pwrite, read, write), which a short transfer
      // cuts: the one parameter of its type.
      const auto cut_short = [](auto& argument) {
        if constexpr (std::is_same_v<std::remove_reference_t<decltype(argument)>, std::size_t>) {
          argument = planned_length(argument);
        }
      };
      (cut_short(arguments), ...);
      return system(arguments...);
    }
    if (made_when_failing) static_cast<void>(system(arguments...));
    errno = *error;
    return failed;
  }
};

}  // namespace varnhol::faults
