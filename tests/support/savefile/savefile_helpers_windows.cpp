// The slot file test helpers on Windows: the process's open handles stand for its descriptors.
#include <windows.h>

#include "savefile_helpers.hpp"

namespace varnhol::testing {

int open_descriptor_count() {
  DWORD count = 0;
  if (!::GetProcessHandleCount(::GetCurrentProcess(), &count)) return -1;
  return static_cast<int>(count);
}

}  // namespace varnhol::testing
