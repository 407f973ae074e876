// What every platform's slot file access shares.
#include "savefile/slot_file.hpp"

namespace varnhol {

std::string slot_file_name(const std::string& save_directory, int slot) {
  return save_directory + "CIVIL" + static_cast<char>('0' + slot) + ".SVE";
}

}  // namespace varnhol
