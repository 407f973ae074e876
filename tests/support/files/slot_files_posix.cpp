// The file test support that needs POSIX: small file systems of the test's own.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "processes.hpp"
#include "slot_files.hpp"

namespace varnhol::testing {

// A refused mount does not throw: mounted_ stays false and refusal_ keeps the system's words, read
// from errno at once, before another call can change it. The 64k limit holds 16 pages of 4096
// bytes.
FullFileSystem::FullFileSystem() : mount_point_(directory_.path() + "/disk") {
  std::filesystem::create_directory(mount_point_);
  if (::mount("varnhol-test", mount_point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=64k,mode=0755") != 0) {
    refusal_ = std::strerror(errno);
    return;
  }
  mounted_ = true;
}

// The unmount comes before directory_ is destroyed, since members go after this body, so the
// folder's removal does not meet a live mount. MNT_DETACH lets it succeed even while a file in it
// is still open.
FullFileSystem::~FullFileSystem() {
  if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
}

// Call it only when mounted() is true: otherwise the mount point is a plain folder, and the loop
// would go on filling the disk beneath it. A short fwrite is the expected end, not an error.
void FullFileSystem::fill() const {
  std::FILE* file = std::fopen((mount_point_ + "/filler").c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create the filler");
  const std::string page(4096, 'x');
  while (std::fwrite(page.data(), 1, page.size(), file) == page.size()) {
  }
  std::fclose(file);
}

namespace {

// How each kind is made: its image's size and mkfs command ("" for none), and how it is mounted
// ({image}, {mount}, {dir} stand for the image, the mount point and the test's folder).
struct ScratchKind {
  ScratchFileSystem::Kind kind;
  int image_megabytes;
  const char* make;
  const char* mount;
};
constexpr ScratchKind scratch_kinds[] = {
    {ScratchFileSystem::Kind::Tmpfs, 0, "", ""},
    {ScratchFileSystem::Kind::Ext4WithoutBirthTimes, 4, "mkfs.ext4 -q -F -I 128 -N 64 {image}",
     "mount -o loop {image} {mount}"},
    {ScratchFileSystem::Kind::Ext4, 8, "mkfs.ext4 -q -F -I 256 {image}",
     "mount -o loop {image} {mount}"},
    {ScratchFileSystem::Kind::Ext2, 8, "mkfs.ext2 -q -F {image}", "mount -o loop {image} {mount}"},
    {ScratchFileSystem::Kind::Xfs, 300, "mkfs.xfs -q -f {image}", "mount -o loop {image} {mount}"},
    {ScratchFileSystem::Kind::Btrfs, 120, "mkfs.btrfs -q -f {image}",
     "mount -o loop {image} {mount}"},
    {ScratchFileSystem::Kind::Overlay, 0, "mkdir -p {dir}/lower {dir}/upper {dir}/work",
     "mount -t overlay overlay -o lowerdir={dir}/lower,upperdir={dir}/upper,workdir={dir}/work "
     "{mount}"},
    {ScratchFileSystem::Kind::Bindfs, 0, "mkdir -p {dir}/source", "bindfs {dir}/source {mount}"},
    {ScratchFileSystem::Kind::Ntfs3g, 16, "mkntfs -q -F -f {image}", "ntfs-3g {image} {mount}"},
};

// Each value goes in within single quotes, so a path with spaces stays one shell word: with the
// folder /tmp/a b, {dir}/lower becomes '/tmp/a b'/lower, which the shell joins. The paths must
// hold no single quote, and no placeholder, because each search starts again from the front.
std::string filled_in(std::string command, const std::string& image, const std::string& mount,
                      const std::string& dir) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"{image}", "'" + image + "'"},
        {"{mount}", "'" + mount + "'"},
        {"{dir}", "'" + dir + "'"}}) {
    for (auto at = command.find(key); at != std::string::npos; at = command.find(key)) {
      command.replace(at, key.size(), value);
    }
  }
  return command;
}

// A new Kind needs a row in scratch_kinds, or this throws; the order of the rows does not matter.
const ScratchKind& scratch_kind(ScratchFileSystem::Kind kind) {
  for (const ScratchKind& row : scratch_kinds) {
    if (row.kind == kind) return row;
  }
  throw std::logic_error("no such scratch file system");
}

}  // namespace

// The steps build on each other: mount point, image file, make command, mount. The first that is
// refused leaves its reason in refusal_ and mounted_ false.
ScratchFileSystem::ScratchFileSystem(Kind kind)
    : kind_(kind),
      mount_point_(directory_.path() + "/disk"),
      image_(directory_.path() + "/image"),
      lower_(directory_.path() + "/lower") {
  std::filesystem::create_directory(mount_point_);
  if (!running_as_root()) {
    refusal_ = "only root may mount a file system of its own";
    return;
  }
  const ScratchKind& row = scratch_kind(kind_);
  if (row.image_megabytes > 0) {
    // resize_file needs an existing file, so an empty one is created first. The shift by 20 turns
    // megabytes into bytes: 4 becomes 4,194,304.
    std::ofstream(image_, std::ios::binary).close();
    std::filesystem::resize_file(image_, static_cast<std::uintmax_t>(row.image_megabytes) << 20);
  }
  // The make command runs only here, not in mount(), so a remount finds the image's contents
  // instead of a newly made file system.
  if (*row.make != '\0') {
    const std::string command = filled_in(row.make, image_, mount_point_, directory_.path());
    const CommandResult made = run_command({"sh", "-c", command + " 2>&1"});
    if (made.status != 0) {
      refusal_ = "\"" + command + "\" failed (its package installed?): " + made.output;
      return;
    }
  }
  refusal_ = mount();
  mounted_ = refusal_.empty();
}

ScratchFileSystem::~ScratchFileSystem() {
  if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
}

// Gives an empty text on success and leaves mounted_ for the caller to set. The 2>&1 brings the
// command's error messages into the output that the refusal quotes.
std::string ScratchFileSystem::mount() {
  if (kind_ == Kind::Tmpfs) {
    if (::mount("varnhol-test", mount_point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=256k,mode=0755") != 0) {
      return std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    }
    return {};
  }
  const std::string command =
      filled_in(scratch_kind(kind_).mount, image_, mount_point_, directory_.path());
  const CommandResult mounted = run_command({"sh", "-c", command + " 2>&1"});
  if (mounted.status != 0) return "\"" + command + "\" failed: " + mounted.output;
  return {};
}

std::string ScratchFileSystem::remount() {
  // Without MNT_DETACH the unmount fails with EBUSY while a file is open there, so close every
  // file first; the new mount then never lies over an old one still in use.
  if (::umount2(mount_point_.c_str(), 0) != 0) {
    mounted_ = false;
    return std::string("cannot unmount: ") + std::strerror(errno);
  }
  const std::string failed = mount();
  mounted_ = failed.empty();
  return failed;
}

}  // namespace varnhol::testing
