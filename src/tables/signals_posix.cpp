/*
 * Builds the list of signals on first use and recognises real-time ones by the system's own range.
 */
#include "tables/signals_posix.hpp"

#include <csignal>
#include <vector>

namespace varnhol {

// The first call allocates; later ones return a view of the same static vector, so the span stays
// valid.
std::span<const int> deadly_asynchronous_signals() {
  static const std::vector<int> signals = [] {
    std::vector<int> all{
        SIGINT,    SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM, SIGUSR1,
        SIGUSR2,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR  // not every system has these
        SIGPWR,
#endif
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
    };
#ifdef SIGRTMIN
    // SIGRTMAX itself belongs to the range.
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
      all.push_back(signal_number);
    }
#endif
    return all;
  }();
  return signals;
}

bool is_real_time_signal([[maybe_unused]] int signal_number) {
#ifdef SIGRTMIN
  return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
#else
  return false;
#endif
}

}  // namespace varnhol
