// What the file tests share: temporary save directories with real slot files, file contents as
// bytes, and small file systems of the test's own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "demo_saves.hpp"

namespace varnhol::testing {

// The path of slot `slot`'s file, CIVILn.SVE, in a save directory (which ends with a slash).
inline std::string slot_path_in(const std::string& save_directory, int slot) {
  return save_directory + "CIVIL" + std::to_string(slot) + ".SVE";
}

// A fresh directory under the system's temporary folder, removed with everything in it.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  // The directory as a save directory: its path with a final slash.
  std::string save_directory() const { return path_ + "/"; }
  std::string slot_path(int slot) const { return slot_path_in(save_directory(), slot); }

 private:
  std::string path_;
};

bool file_exists(const std::string& path);

using Bytes = std::vector<unsigned char>;
// Slots 0 to 3; nothing for a slot without a file.
using SlotFiles = std::array<std::optional<Bytes>, 4>;

SlotFiles read_slot_files(const TemporaryDirectory& directory);
// Makes the directory hold exactly `files`: missing slots are removed, the others rewritten.
void write_slot_files(const TemporaryDirectory& directory, const SlotFiles& files);
// Slot files 0, 1, ... made from `slots`, the filler of slot k from seed `first_seed` + k.
void write_slots(const TemporaryDirectory& directory, std::span<const demo::SaveFields> slots,
                 std::uint32_t first_seed = 1000);
// The four demo slots, slot `slot` replaced by `chosen`.
std::array<demo::SaveFields, 4> demo_slots_with(int slot, const demo::SaveFields& chosen);

// The offsets (from 0) at which `a` and `b` differ, a longer one's extra bytes included.
std::vector<std::size_t> differing_offsets(const Bytes& a, const Bytes& b);

// The names in `directory`, sorted by byte.
std::vector<std::string> listing(const std::string& directory);

// A real full file system: a small tmpfs mounted (as root) in a temporary directory of its own
// and unmounted when it goes, whatever the test did. Where mounting is refused, mounted() is false
// and refusal() says why, for the test to skip.
class FullFileSystem {
 public:
  FullFileSystem();
  ~FullFileSystem();
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }
  // The mount point as a save directory, with a final slash.
  std::string save_directory() const { return mount_point_ + "/"; }
  std::string slot_path(int slot) const { return slot_path_in(save_directory(), slot); }

  // Fills every free page with one file of filler: a file of length 0 then cannot grow.
  void fill() const;

 private:
  TemporaryDirectory directory_;
  std::string mount_point_;
  bool mounted_ = false;
  std::string refusal_;
};

// A small file system of the test's own, mounted (as root) in a temporary directory and unmounted
// when it goes: a tmpfs; an image on a loop device (mount(8)) made by its mkfs (e2fsprogs,
// xfsprogs, btrfs-progs, ntfs-3g's mkntfs), ext4 with 128-byte inodes having no room for a birth
// time; an overlay of two folders; a FUSE file system over a folder (bindfs) or an image (ntfs-3g).
// Where it cannot be made or mounted, mounted() is false and refusal() says why, for the test to
// skip.
class ScratchFileSystem {
 public:
  enum class Kind { Tmpfs, Ext4WithoutBirthTimes, Ext4, Ext2, Xfs, Btrfs, Overlay, Bindfs, Ntfs3g };
  explicit ScratchFileSystem(Kind kind);
  ~ScratchFileSystem();
  ScratchFileSystem(const ScratchFileSystem&) = delete;
  ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }
  const std::string& path() const { return mount_point_; }
  std::string save_directory() const { return mount_point_ + "/"; }
  std::string slot_path(int slot) const { return slot_path_in(save_directory(), slot); }

  // For an overlay, its lower layer, whose files show in it until written; else empty. Files put
  // there before the overlay is mounted are what it shows.
  std::string lower_layer() const { return kind_ == Kind::Overlay ? lower_ : std::string(); }

  // Unmounts it and mounts it again: a tmpfs comes back empty, an image as it was. Gives what
  // failed, or an empty text.
  std::string remount();

 private:
  std::string mount();

  Kind kind_;
  TemporaryDirectory directory_;
  std::string mount_point_;
  std::string image_;
  std::string lower_;
  bool mounted_ = false;
  std::string refusal_;
};

}  // namespace varnhol::testing
