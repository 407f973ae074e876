/*
 * Gives a test a directory of its own and moves whole sets of four slot files between memory and
 * disk. Save fields become bytes through demo::make_save, and those bytes are written over the
 * files in place; reading keeps a missing file as an empty optional, so writing a set back also
 * restores which slots exist. The comparison and the listing then show what a run has changed.
 */
#include "slot_files.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace varnhol::testing {

namespace {

// Writes the bytes over what the file holds and cuts it to their length. A file truncated to
// nothing and written again would be flushed to the disk on close, which costs a journey more
// than everything else it does.
void rewrite(const std::string& path, const Bytes& bytes) {
  // Opening for both reading and writing does not create a file, so a missing one is made empty
  // first.
  if (!file_exists(path)) std::ofstream(path, std::ios::binary).close();
  bool done = false;
  {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the stream is asked for failure only afterwards; a write that
    // fails this late would be missed otherwise.
    out.close();
    done = !out.fail();
  }
  std::error_code error;
  // Ten bytes written over a file of 16 leave it at 16 until this cuts the old tail.
  std::filesystem::resize_file(path, bytes.size(), error);
  if (!done || error) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Made private to its owner, as mkdtemp does, under a name no other test has.
TemporaryDirectory::TemporaryDirectory() {
  const auto base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto path = base / ("varnhol-test-" + std::to_string(random() % 1000000000));
    std::error_code error;
    // False also for a name that exists already, so a directory made by someone else is not taken
    // over; the next attempt draws another name.
    if (!std::filesystem::create_directory(path, error)) continue;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    path_ = path.string();
    return;
  }
  throw std::runtime_error("no temporary directory can be made");
}

TemporaryDirectory::~TemporaryDirectory() {
  // With an error code the calls below do not throw on a file system error, which would end the
  // program from inside a destructor.
  std::error_code ignored;
  // Tests may leave directories without write permission behind.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

bool file_exists(const std::string& path) {
  std::error_code error;
  // Asks about the name itself without following a link, so a dangling symbolic link counts as
  // existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

SlotFiles read_slot_files(const TemporaryDirectory& directory) {
  SlotFiles files;
  for (int slot = 0; slot < 4; ++slot) {
    const std::string path = directory.slot_path(slot);
    if (file_exists(path)) files[static_cast<std::size_t>(slot)] = demo::read_file(path);
  }
  return files;
}

void write_slot_files(const TemporaryDirectory& directory, const SlotFiles& files) {
  for (int slot = 0; slot < 4; ++slot) {
    const std::string path = directory.slot_path(slot);
    const auto& bytes = files[static_cast<std::size_t>(slot)];
    if (bytes) {
      rewrite(path, *bytes);
    } else {
      // A slot that has no file already is no error: remove then just returns false.
      std::filesystem::remove(path);
    }
  }
}

void write_slots(const TemporaryDirectory& directory, std::span<const demo::SaveFields> slots,
                 std::uint32_t first_seed) {
  SlotFiles files;
  for (std::size_t slot = 0; slot < slots.size() && slot < files.size(); ++slot) {
    // With the default seed of 1000, slot 2 gets 1002. Slots beyond those given stay empty, and
    // the write below removes their files.
    files[slot] = demo::make_save(slots[slot], first_seed + static_cast<std::uint32_t>(slot));
  }
  write_slot_files(directory, files);
}

std::array<demo::SaveFields, 4> demo_slots_with(int slot, const demo::SaveFields& chosen) {
  std::array<demo::SaveFields, 4> slots;
  for (int s = 0; s < 4; ++s) {
    slots[static_cast<std::size_t>(s)] = s == slot ? chosen : demo::demo_slot(s);
  }
  return slots;
}

std::vector<std::size_t> differing_offsets(const Bytes& a, const Bytes& b) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // The lengths are checked before the bytes are touched. For {1, 2} and {1, 3, 4} the result is
    // 1 and 2.
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) offsets.push_back(i);
  }
  return offsets;
}

std::vector<std::string> listing(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator promises no order, so sorting makes listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace varnhol::testing
