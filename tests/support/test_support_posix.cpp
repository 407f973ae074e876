// The test support that needs POSIX: a small file system of the test's own.
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "test_support.hpp"

namespace varnhol::testing {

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
  // This body runs before directory_ is destroyed, so the mount is detached by the time the
  // directory is removed. MNT_DETACH works even while a file in it is still open.
  if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
}

void FullFileSystem::fill() const {
  std::FILE* file = std::fopen((mount_point_ + "/filler").c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create the filler");
  const std::string page(4096, 'x');
  // A short count is what ends the loop: 64 KiB has room for at most sixteen blocks of 4096 bytes.
  while (std::fwrite(page.data(), 1, page.size(), file) == page.size()) {
  }
  std::fclose(file);
}

}  // namespace varnhol::testing
