/*
 * Gives the shell its POSIX side: command-line text built from argv, and folder rules with POSIX
 * paths.
 */
#include "savefile/slot_file.hpp"
#include "shell/command_line.hpp"

namespace varnhol {

std::string program_command_line(int argc, const char* const* argv) {
  return command_line_text(argc, argv);
}

FolderRules this_systems_folder_rules() {
  return {PathStyle::Posix, names_existing_folder, finds_slot_file};
}

}  // namespace varnhol
