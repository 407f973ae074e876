// What every platform's slot file access shares.
#include "savefile/slot_file.hpp"

#include <utility>

#include "tables/failure.hpp"

namespace varnhol {

// Adds no separator, so "/saves/old" with slot 2 gives "/saves/oldCIVIL2.SVE". The slot must be 0
// to 9, since it becomes a single character.
std::string slot_file_name(const std::string& save_directory, int slot) {
  return save_directory + "CIVIL" + static_cast<char>('0' + slot) + ".SVE";
}

bool is_slot_file_name(std::string_view name, int digit) {
  const std::string own = slot_file_name("", digit);
  if (name.size() != own.size()) return false;
  // Only `name` needs folding, because `own` is already all capitals and digits.
  const auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (fold(name[i]) != own[i]) return false;
  }
  return true;
}

SaveFolder::SaveFolder(std::string save_directory) : save_directory_(std::move(save_directory)) {}
SaveFolder::SaveFolder(SaveFolder&& other) noexcept = default;
SaveFolder& SaveFolder::operator=(SaveFolder&& other) noexcept = default;
// Listing is incomplete here; this compiles because the pointer's deleter is only declared in the
// header and deletes in the platform's file.
SaveFolder::~SaveFolder() = default;

SlotFile::SlotFile(HandlePointer handle) : handle_(std::move(handle)) {}
SlotFile::SlotFile(SlotFile&& other) noexcept = default;
SlotFile& SlotFile::operator=(SlotFile&& other) noexcept = default;
SlotFile::~SlotFile() = default;

std::int16_t SlotFile::read_word(std::int64_t offset) const {
  unsigned char bytes[2];
  read_bytes(*handle_, offset, bytes, 2);
  // Low byte first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives 65535, which becomes -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

std::string SlotFile::read_text(std::int64_t offset, int size) const {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  read_bytes(*handle_, offset, reinterpret_cast<unsigned char*>(bytes.data()), size);
  // Without a zero byte the field fills its whole size and is kept entire.
  bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
  return bytes;
}

bool finds_slot_file(const std::string& save_directory) {
  SaveFolder folder(save_directory);
  for (int slot = 0; slot < 4; ++slot) {
    try {
      if (SlotFile::open_for_reading(folder, slot)) return true;
    } catch (const Failure& failure) {
      // On POSIX a missing folder arrives here as PathNotFound, while a readable folder without
      // the slot gives an empty optional; both move on to the next slot.
      if (failure.kind() != FailureKind::PathNotFound) return true;
    }
  }
  return false;
}

}  // namespace varnhol
