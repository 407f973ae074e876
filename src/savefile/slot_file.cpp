#include "savefile/slot_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "shell/failure.hpp"

namespace varnhol {

namespace {

enum class Operation { Open, Create, Read, Write };

struct ErrorMapping {
  int error;
  FailureKind on_open;   // opening or creating the file
  FailureKind on_write;  // writing, syncing or closing after a write
};

// What the system's refusals mean to the user. An error not listed is a "Path/File access error"
// carrying the system's own text.
constexpr std::array error_mappings{
    ErrorMapping{ENOENT, FailureKind::PathNotFound, FailureKind::PathNotFound},
    ErrorMapping{ENOTDIR, FailureKind::PathNotFound, FailureKind::PathNotFound},
    ErrorMapping{ENAMETOOLONG, FailureKind::PathNotFound, FailureKind::PathNotFound},
    ErrorMapping{ELOOP, FailureKind::PathNotFound, FailureKind::PathNotFound},
    ErrorMapping{EACCES, FailureKind::PathFileAccessError, FailureKind::PathFileAccessError},
    ErrorMapping{EPERM, FailureKind::PathFileAccessError, FailureKind::PathFileAccessError},
    ErrorMapping{EROFS, FailureKind::PathFileAccessError, FailureKind::PathFileAccessError},
    ErrorMapping{EISDIR, FailureKind::PathFileAccessError, FailureKind::PathFileAccessError},
    ErrorMapping{EBADF, FailureKind::PathFileAccessError, FailureKind::PathFileAccessError},
    ErrorMapping{ETXTBSY, FailureKind::PermissionDenied, FailureKind::PermissionDenied},
    ErrorMapping{EBUSY, FailureKind::PermissionDenied, FailureKind::PermissionDenied},
    ErrorMapping{EMFILE, FailureKind::TooManyFiles, FailureKind::TooManyFiles},
    ErrorMapping{ENFILE, FailureKind::TooManyFiles, FailureKind::TooManyFiles},
    ErrorMapping{ENOSPC, FailureKind::TooManyFiles, FailureKind::DiskFull},
    ErrorMapping{EDQUOT, FailureKind::TooManyFiles, FailureKind::DiskFull},
    ErrorMapping{EFBIG, FailureKind::PathFileAccessError, FailureKind::DiskFull},
};

[[noreturn]] void fail(Operation operation, int error, const std::string& path) {
  const bool writing = operation == Operation::Write;
  for (const auto& mapping : error_mappings) {
    if (mapping.error == error) {
      throw Failure(writing ? mapping.on_write : mapping.on_open, path);
    }
  }
  throw Failure(FailureKind::PathFileAccessError, path, std::strerror(error));
}

bool refused_for_access(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY || error == EBUSY;
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The entry of the slot file's directory whose name is `prefix` followed by `own_name` in any
// letter case, the first in byte order if several are; none when the directory cannot be read.
std::optional<std::string> find_ignoring_case(const std::string& directory,
                                              const std::string& prefix,
                                              const std::string& own_name) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name.size() != prefix.size() + own_name.size() || !name.starts_with(prefix)) continue;
    if (!same_ignoring_ascii_case(name.substr(prefix.size()), own_name)) continue;
    if (!found || name < *found) found = std::string(name);
  }
  ::closedir(dir);
  return found;
}

int open_retrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::string slot_file_name(const std::string& save_directory, int slot) {
  return save_directory + "CIVIL" + static_cast<char>('0' + slot) + ".SVE";
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::release() { return std::exchange(fd_, -1); }

SlotFile SlotFile::open(const std::string& save_directory, int slot) {
  std::string path = slot_file_name(save_directory, slot);

  int fd = open_retrying(path, O_RDWR);
  if (fd < 0 && errno == ENOENT) {
    // The slot file's own name is matched without regard to case, as the game's file system did;
    // the save directory's part of the name is used exactly as given.
    const std::string own_name = path.substr(save_directory.size());
    const auto slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::size_t component_start = slash == std::string::npos ? 0 : slash + 1;
    const std::string prefix =
        path.substr(component_start, path.size() - own_name.size() - component_start);
    if (auto match = find_ignoring_case(directory, prefix, own_name)) {
      path = path.substr(0, component_start) + *match;
      fd = open_retrying(path, O_RDWR);
    } else {
      fd = open_retrying(path, O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST) {
        fd = open_retrying(path, O_RDWR);  // created meanwhile: open it like any existing file
      } else if (fd < 0) {
        fail(Operation::Create, errno, path);  // nothing exists to fall back to
      }
    }
  }
  if (fd >= 0) return SlotFile(FileDescriptor(fd), path, true);

  if (!refused_for_access(errno)) fail(Operation::Open, errno, path);
  fd = open_retrying(path, O_WRONLY);
  if (fd >= 0) return SlotFile(FileDescriptor(fd), path, true);
  if (!refused_for_access(errno)) fail(Operation::Open, errno, path);
  fd = open_retrying(path, O_RDONLY);
  if (fd >= 0) return SlotFile(FileDescriptor(fd), path, false);
  fail(Operation::Open, errno, path);
}

void SlotFile::read_bytes(std::int64_t offset, unsigned char* bytes, int size) const {
  std::memset(bytes, 0, static_cast<std::size_t>(size));
  int done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd_.get(), bytes + done, static_cast<std::size_t>(size - done),
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(Operation::Read, errno, path_);
    if (got == 0) break;  // past the end: the rest reads as zero
    done += static_cast<int>(got);
  }
}

std::int16_t SlotFile::read_word(std::int64_t offset) const {
  unsigned char bytes[2];
  read_bytes(offset, bytes, 2);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

std::string SlotFile::read_text(std::int64_t offset, int size) const {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  read_bytes(offset, reinterpret_cast<unsigned char*>(bytes.data()), size);
  bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
  return bytes;
}

void SlotFile::write_word(std::int64_t offset, std::int16_t value) {
  if (!writable_) fail(Operation::Write, EBADF, path_);
  const auto word = static_cast<std::uint16_t>(value);
  const unsigned char bytes[2] = {static_cast<unsigned char>(word & 0xFF),
                                  static_cast<unsigned char>(word >> 8)};
  int done = 0;
  while (done < 2) {
    const ssize_t put = ::pwrite(fd_.get(), bytes + done, static_cast<std::size_t>(2 - done),
                                 static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) fail(Operation::Write, errno, path_);
    if (put == 0) fail(Operation::Write, ENOSPC, path_);
    done += static_cast<int>(put);
  }
  // A device that cannot be synced at all answers EINVAL; that is no failure.
  if (::fsync(fd_.get()) != 0 && errno != EINVAL) fail(Operation::Write, errno, path_);
}

void SlotFile::close() {
  const int fd = fd_.release();
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) fail(Operation::Write, errno, path_);
}

}  // namespace varnhol
