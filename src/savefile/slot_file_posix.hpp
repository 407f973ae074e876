// What the POSIX file code offers beyond the shared headers, for its tests and the terminal.
#pragma once

#include <span>

namespace varnhol {

// What the write of a word holds: the deadly asynchronous signals and Ctrl+Z's SIGTSTP, so that
// a program stopped at the shell (and perhaps killed there) never stops with half a word written.
std::span<const int> signals_held_by_a_write();

}  // namespace varnhol
