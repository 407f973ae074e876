// What the Windows file code offers beyond the shared headers, for the program's console handler
// and for its tests.
#pragma once

#include <functional>
#include <mutex>
#include <string_view>

namespace varnhol {

// While a WritesHeld lives no write of a slot file is under way: making one waits until a write
// that is, with its undo or flush, has finished, and a write that would start waits until it goes.
// What ends the program from another thread makes one first and keeps it.
class WritesHeld {
 public:
  WritesHeld();
  // Never let go: the program is ending.
  void keep() { lock_.release(); }

 private:
  std::unique_lock<std::mutex> lock_;
};

namespace system_calls {

// While a CallHook lives, `before` runs each time entry `call` of the table is called, ahead of the
// call itself: a test makes a call slow, or acts while it is under way. Hooks live one inside the
// other.
class CallHook {
 public:
  CallHook(std::string_view call, std::function<void()> before);
  CallHook(const CallHook&) = delete;
  CallHook& operator=(const CallHook&) = delete;
  ~CallHook();
};

}  // namespace system_calls

}  // namespace varnhol
