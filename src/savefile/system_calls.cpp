// The file layer's table as the shared fault plan knows it.
#include "savefile/system_calls.hpp"

namespace varnhol::system_calls {

faults::CallTable call_table() { return {"file layer", call_names()}; }

std::optional<int> planned_error(std::string_view call) {
  return faults::planned_error("file layer", call);
}

}  // namespace varnhol::system_calls
