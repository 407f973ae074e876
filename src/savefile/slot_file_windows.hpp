// What the Windows file code offers beyond the shared headers, for its tests.
#pragma once

#include <mutex>

namespace varnhol {

// While a WritesHeld lives no write of a slot file is under way: making one waits until a write
// that is, with its undo or flush, has finished, and a write that would start waits until it goes.
// What ends the program from another thread makes one first and keeps it; the write it waited for
// then sets the line saying whether the edit was made (last_words.hpp) before it lets go.
class WritesHeld {
 public:
  WritesHeld();
  // Never let go: the program is ending.
  void keep() { lock_.release(); }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace varnhol
