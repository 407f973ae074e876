// The file test support that needs POSIX: small file systems of the test's own.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "processes.hpp"
#include "slot_files.hpp"

namespace varnhol::testing {

// `directory_` is declared before `mount_point_` and so is made first; its path can be used here.
FullFileSystem::FullFileSystem() : mount_point_(directory_.path() + "/disk") {
  std::filesystem::create_directory(mount_point_);
  if (::mount("varnhol-test", mount_point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=64k,mode=0755") != 0) {
    refusal_ = std::strerror(errno);
    return;
  }
  mounted_ = true;
}

FullFileSystem::~FullFileSystem() {
  // The destructor's body runs before `directory_` is destroyed, so the mount is out of the tree
  // when that is removed. MNT_DETACH takes it out at once even if a file on it is still open.
  if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
}

void FullFileSystem::fill() const {
  std::FILE* file = std::fopen((mount_point_ + "/filler").c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create the filler");
  const std::string page(4096, 'x');
  // A short write is the sign that no space is left. Call this only while mounted() is true:
  // without the mount, the loop would fill the file system underneath.
  while (std::fwrite(page.data(), 1, page.size(), file) == page.size()) {
  }
  std::fclose(file);
}

ScratchFileSystem::ScratchFileSystem(Kind kind)
    : kind_(kind), mount_point_(directory_.path() + "/disk"), image_(directory_.path() + "/image") {
  std::filesystem::create_directory(mount_point_);
  if (kind_ == Kind::Ext4WithoutBirthTimes) {
    if (!running_as_root()) {
      refusal_ = "only root may mount a file system image";
      return;
    }
    std::ofstream(image_, std::ios::binary).close();
    // Extends the empty file to 4 << 20 = 4194304 bytes, which is the size mkfs.ext4 then finds.
    std::filesystem::resize_file(image_, 4 << 20);
    // The shell is there for the redirection: run_command collects standard output alone, and the
    // tool's error text is wanted in the refusal.
    const CommandResult made =
        run_command({"sh", "-c", "mkfs.ext4 -q -F -I 128 -N 64 '" + image_ + "' 2>&1"});
    if (made.status != 0) {
      refusal_ = "mkfs.ext4 -I 128 failed (e2fsprogs installed?): " + made.output;
      return;
    }
  }
  // mount() gives an empty text on success, so one result sets both the refusal and the flag.
  refusal_ = mount();
  mounted_ = refusal_.empty();
}

ScratchFileSystem::~ScratchFileSystem() {
  if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
}

std::string ScratchFileSystem::mount() {
  if (kind_ == Kind::Tmpfs) {
    if (::mount("varnhol-test", mount_point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=256k,mode=0755") != 0) {
      return std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    }
    return {};
  }
  const CommandResult mounted =
      run_command({"sh", "-c", "mount -o loop '" + image_ + "' '" + mount_point_ + "' 2>&1"});
  if (mounted.status != 0) return "cannot mount an ext4 image on a loop device: " + mounted.output;
  return {};
}

std::string ScratchFileSystem::remount() {
  // No MNT_DETACH here: a file still open makes the unmount fail, where a detached file system
  // would live on behind the new mount.
  if (::umount2(mount_point_.c_str(), 0) != 0) {
    mounted_ = false;
    return std::string("cannot unmount: ") + std::strerror(errno);
  }
  const std::string failed = mount();
  mounted_ = failed.empty();
  return failed;
}

}  // namespace varnhol::testing
