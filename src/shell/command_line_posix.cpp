#include "shell/command_line.hpp"

namespace varnhol {

std::string program_command_line(int argc, const char* const* argv) {
  return command_line_text(argc, argv);
}

}  // namespace varnhol
