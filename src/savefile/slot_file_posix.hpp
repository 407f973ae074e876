// What the POSIX file code offers beyond the shared headers, for its tests and the terminal.
#pragma once

#include <span>

namespace varnhol {

// Every asynchronous signal whose default action ends the program, the real-time ones included
// (numbered at run time): what the write of a word holds until it and its undo are done. The
// synchronous signals (SEGV, BUS, FPE, ILL, TRAP, SYS) are not among them: held, they would kill
// the program without the terminal's restore.
std::span<const int> deadly_asynchronous_signals();

// What the write of a word holds: the deadly asynchronous signals and Ctrl+Z's SIGTSTP, so that
// a program stopped at the shell (and perhaps killed there) never stops with half a word written.
std::span<const int> signals_held_by_a_write();

}  // namespace varnhol
