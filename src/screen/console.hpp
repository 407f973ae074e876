// The seam between the screens and whatever shows them and reads their keys: the real terminal,
// or a script in tests.
#pragma once

#include "screen/grid.hpp"
#include "screen/keys.hpp"

namespace varnhol {

class Console {
 public:
  virtual ~Console() = default;
  // Shows the screen as it stands, then waits until a key is pressed; keys typed ahead come one
  // at a time in the order typed.
  virtual KeyText wait_for_key(const Grid& screen) = 0;
};

}  // namespace varnhol
