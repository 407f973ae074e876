// The signals that the POSIX program's safety paths share: the write of a word holds them, and the
// terminal gives each a handler that restores it.
#pragma once

#include <span>

namespace varnhol {

// Every asynchronous signal whose default action ends the program, the real-time ones included
// (numbered at run time). The synchronous signals (SEGV, BUS, FPE, ILL, TRAP, SYS) are not among
// them: held, they would kill the program without the terminal's restore.
std::span<const int> deadly_asynchronous_signals();

// Whether `signal_number` is one of the real-time signals.
bool is_real_time_signal(int signal_number);

}  // namespace varnhol
