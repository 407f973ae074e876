// The programs an end-to-end test executable runs, as its build names them: the POSIX program or
// the Windows one, and the maker of the demo saves.
#include "tmux_session.hpp"

namespace varnhol::e2e {

std::string varnhol_binary() { return VARNHOL_BINARY; }
std::string make_demo_saves_binary() { return MAKE_DEMO_SAVES; }

}  // namespace varnhol::e2e
