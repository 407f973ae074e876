// Slot file access on POSIX systems: open(2), pread/pwrite, fstat, fsync (F_FULLFSYNC where the
// system has it) and readdir for the letter-case match. Only POSIX calls; nothing Linux-only.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "savefile/slot_file.hpp"
#include "tables/failure.hpp"

namespace varnhol {

namespace {

// What was being done when the system refused: opening, creating or reading the file, or writing
// it.
enum class Operation { Open, Write };

struct ErrorMapping {
  int error;
  FailureKind on_open;              // opening or creating the file
  FailureKind on_write;             // writing, syncing or closing after a write
  bool not_a_regular_file = false;  // said instead of the system's text, which would mislead
};

// What the system's refusals mean to the user. Every failure shows the system's own text after
// the file's name unless a reason is given here; an error not listed is a "Path/File access error".
constexpr std::array error_mappings{
    ErrorMapping{ENOENT, FailureKind::PathNotFound, FailureKind::PathNotFound},
    ErrorMapping{ENOTDIR, FailureKind::PathNotFound, FailureKind::PathNotFound},
    ErrorMapping{ENAMETOOLONG, FailureKind::PathNotFound, FailureKind::PathNotFound},
    ErrorMapping{ELOOP, FailureKind::PathNotFound, FailureKind::PathNotFound},
    ErrorMapping{EACCES, FailureKind::PathFileAccessError, FailureKind::PathFileAccessError},
    ErrorMapping{EPERM, FailureKind::PathFileAccessError, FailureKind::PathFileAccessError},
    ErrorMapping{EROFS, FailureKind::PathFileAccessError, FailureKind::PathFileAccessError},
    ErrorMapping{EISDIR, FailureKind::PathFileAccessError, FailureKind::PathFileAccessError, true},
    // Sockets, and devices without their hardware, cannot be opened at all.
    ErrorMapping{ENXIO, FailureKind::PathFileAccessError, FailureKind::PathFileAccessError, true},
    ErrorMapping{EOPNOTSUPP, FailureKind::PathFileAccessError, FailureKind::PathFileAccessError,
                 true},
    ErrorMapping{ETXTBSY, FailureKind::PermissionDenied, FailureKind::PermissionDenied},
    ErrorMapping{EBUSY, FailureKind::PermissionDenied, FailureKind::PermissionDenied},
    ErrorMapping{EAGAIN, FailureKind::PermissionDenied, FailureKind::PermissionDenied},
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
      const FailureKind kind = writing ? mapping.on_write : mapping.on_open;
      if (mapping.not_a_regular_file) throw Failure(kind, path, Reason::NotARegularFile);
      throw Failure(kind, path, std::strerror(error));
    }
  }
  throw Failure(FailureKind::PathFileAccessError, path, std::strerror(error));
}

// Refusals after which the next, weaker way of opening is tried. A directory refuses every way
// that writes; opened for reading it is then refused as not a regular file.
bool refused_for_access(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY ||
         error == EBUSY || error == EISDIR;
}

// Where a name stands nothing, or nothing that can be the file that was there before.
bool nothing_at_the_name(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EISDIR ||
         error == ENXIO || error == EOPNOTSUPP;
}

// Owns one file descriptor; closing it is the only thing the destructor does.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// O_NONBLOCK so that a FIFO at the name can never hold the program up; O_NOCTTY so that a
// terminal at the name never becomes the controlling one. Neither changes a regular file.
int open_retrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

struct Opened {
  FileDescriptor fd;
  bool writable = false;
  int write_refusal = 0;   // why a file opened for reading only could not be opened for writing
  int read_refusal = 0;    // why a file opened for writing only could not be opened for reading
  int error = 0;           // why nothing could be opened; 0 when fd is open
  bool directory = false;  // a way of opening was refused because the name is a directory
};

// Reading and writing, else writing only, else reading only.
Opened open_sequence(const std::string& path) {
  Opened opened;
  for (const int flags : {O_RDWR, O_WRONLY, O_RDONLY}) {
    const int fd = open_retrying(path, flags);
    if (fd >= 0) {
      opened.fd = FileDescriptor(fd);
      opened.writable = flags != O_RDONLY;
      opened.write_refusal = opened.writable ? 0 : opened.error;
      opened.read_refusal = flags == O_WRONLY ? opened.error : 0;
      opened.error = 0;
      return opened;
    }
    opened.error = errno;
    opened.directory = opened.directory || errno == EISDIR;
    if (!refused_for_access(errno)) break;
  }
  // A directory that cannot even be read is still no regular file.
  if (opened.directory) opened.error = EISDIR;
  return opened;
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The save directory split where its last directory ends: "/saves/old" is the directory
// "/saves/" and the name prefix "old", which every slot file's own name follows.
struct SplitDirectory {
  std::string head;    // up to and with the last '/', or empty
  std::string prefix;  // the rest
};

SplitDirectory split(const std::string& save_directory) {
  const auto slash = save_directory.rfind('/');
  const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
  return {save_directory.substr(0, cut), save_directory.substr(cut)};
}

}  // namespace

// The entries that match a slot file's name ignoring ASCII case, by slot digit: the first in byte
// order where several do. Filled by one read of the directory, on the first name not found as
// written, and kept for the rest of the screen.
struct SaveFolder::Listing {
  int error = 0;  // why the directory could not be read; 0 when it was
  std::array<std::string, 10> matches;
};

namespace {

SaveFolder::Listing list_folder(const std::string& save_directory) {
  SaveFolder::Listing listing;
  const auto [head, prefix] = split(save_directory);
  DIR* dir = ::opendir(head.empty() ? "." : head.c_str());
  if (dir == nullptr) {
    listing.error = errno;
    return listing;
  }
  const std::string_view own_name = "CIVIL0.SVE";
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      listing.error = errno;
      break;
    }
    const std::string_view name(entry->d_name);
    if (name.size() != prefix.size() + own_name.size() || !name.starts_with(prefix)) continue;
    const std::string_view own = name.substr(prefix.size());
    const char digit = own[5];
    if (digit < '0' || digit > '9') continue;
    std::string wanted(own_name);
    wanted[5] = digit;
    if (!same_ignoring_ascii_case(own, wanted)) continue;
    std::string& match = listing.matches[static_cast<std::size_t>(digit - '0')];
    if (match.empty() || name < match) match = std::string(name);
  }
  ::closedir(dir);
  return listing;
}

}  // namespace

struct SlotFile::Handle {
  FileDescriptor fd;
  std::string path;
  bool writable = false;
  int write_refusal = 0;
  int read_refusal = 0;  // not 0 for a file opened for writing only
  FileIdentity identity;
};

namespace {

// The one place where an open file is accepted: anything but a regular file is refused (nothing
// is given) before a byte of it is read or written.
std::unique_ptr<SlotFile::Handle> accept(Opened opened, std::string path) {
  struct stat status {};
  if (::fstat(opened.fd.get(), &status) != 0) fail(Operation::Open, errno, path);
  if (!S_ISREG(status.st_mode)) return nullptr;
  auto handle = std::make_unique<SlotFile::Handle>();
  handle->fd = std::move(opened.fd);
  handle->path = std::move(path);
  handle->writable = opened.writable;
  handle->write_refusal = opened.write_refusal;
  handle->read_refusal = opened.read_refusal;
  handle->identity = {static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
  return handle;
}

// The name a slot file is found by when it is not there as written: the folder's entry that
// differs from it only in letter case, or empty when there is none. The folder is read on the
// first such miss of a screen and not again. Throws when it cannot be read, since a save could
// then hide under another case and a file created now would shadow it for good.
std::string matched_name(const std::string& save_directory,
                         std::unique_ptr<SaveFolder::Listing>& listing, int slot,
                         const std::string& path) {
  if (!listing) listing = std::make_unique<SaveFolder::Listing>(list_folder(save_directory));
  if (listing->error == ENOENT || listing->error == ENOTDIR) fail(Operation::Open, ENOENT, path);
  if (listing->error != 0) {
    throw Failure(FailureKind::PathFileAccessError, path, Reason::FolderCannotBeListed);
  }
  const std::string& match = listing->matches[static_cast<std::size_t>(slot)];
  return match.empty() ? std::string() : split(save_directory).head + match;
}

}  // namespace

SaveFolder::SaveFolder(std::string save_directory) : save_directory_(std::move(save_directory)) {}
SaveFolder::SaveFolder(SaveFolder&& other) noexcept = default;
SaveFolder& SaveFolder::operator=(SaveFolder&& other) noexcept = default;
SaveFolder::~SaveFolder() = default;

SlotFile::SlotFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
SlotFile::SlotFile(SlotFile&& other) noexcept = default;
SlotFile& SlotFile::operator=(SlotFile&& other) noexcept = default;
SlotFile::~SlotFile() = default;

const std::string& SlotFile::path() const { return handle_->path; }
FileIdentity SlotFile::identity() const { return handle_->identity; }

SlotFile SlotFile::open(SaveFolder& folder, int slot) {
  std::string path = slot_file_name(folder.save_directory(), slot);
  Opened opened = open_sequence(path);
  if (opened.error == ENOENT) {
    // The slot file's own name is matched without regard to case, as the game's file system did;
    // the save directory's part of the name is used exactly as given.
    if (std::string match = matched_name(folder.save_directory(), folder.listing_, slot, path);
        !match.empty()) {
      path = std::move(match);
      opened = open_sequence(path);
    } else {
      int fd;
      do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    0666);
      } while (fd < 0 && errno == EINTR);
      if (fd >= 0) {
        opened = {FileDescriptor(fd), true, 0, 0, false};
      } else if (errno == EEXIST) {
        opened = open_sequence(path);  // created meanwhile: open it like any existing file
      } else {
        fail(Operation::Open, errno, path);  // nothing exists to fall back to
      }
    }
  }
  if (opened.error != 0) fail(Operation::Open, opened.error, path);
  auto handle = accept(std::move(opened), path);
  if (!handle) {
    throw Failure(FailureKind::PathFileAccessError, path, Reason::NotARegularFile);
  }
  return SlotFile(std::move(handle));
}

std::optional<SlotFile> SlotFile::open_existing(SaveFolder& folder, int slot) {
  std::string path = slot_file_name(folder.save_directory(), slot);
  Opened opened = open_sequence(path);
  if (opened.error == ENOENT) {
    std::string match = matched_name(folder.save_directory(), folder.listing_, slot, path);
    if (match.empty()) return std::nullopt;
    path = std::move(match);
    opened = open_sequence(path);
  }
  if (nothing_at_the_name(opened.error)) return std::nullopt;
  if (opened.error != 0) fail(Operation::Open, opened.error, path);
  auto handle = accept(std::move(opened), path);
  if (!handle) return std::nullopt;  // something else than the regular file that stood there
  return SlotFile(std::move(handle));
}

std::optional<SlotFile> SlotFile::open_for_reading(SaveFolder& folder, int slot) {
  std::string path = slot_file_name(folder.save_directory(), slot);
  Opened opened;
  const auto open_reading = [&opened](const std::string& name) {
    const int fd = open_retrying(name, O_RDONLY);
    opened = fd >= 0 ? Opened{FileDescriptor(fd), false, EBADF, 0, 0, false}
                     : Opened{FileDescriptor(), false, 0, 0, errno, false};
  };
  open_reading(path);
  if (opened.error == ENOENT) {
    std::string match = matched_name(folder.save_directory(), folder.listing_, slot, path);
    if (match.empty()) return std::nullopt;
    path = std::move(match);
    open_reading(path);
  }
  if (opened.error != 0) fail(Operation::Open, opened.error, path);
  auto handle = accept(std::move(opened), path);
  if (!handle) throw Failure(FailureKind::PathFileAccessError, path, Reason::NotARegularFile);
  return SlotFile(std::move(handle));
}

namespace {

// Reads what there is of `size` bytes at `offset` into `bytes`, zeros past the end; gives how many
// bytes the file had there.
int read_bytes(const SlotFile::Handle& file, std::int64_t offset, unsigned char* bytes, int size) {
  // A file that could be opened only for writing says why it could not be read.
  if (file.read_refusal != 0) fail(Operation::Open, file.read_refusal, file.path);
  const int fd = file.fd.get();
  const std::string& path = file.path;
  std::memset(bytes, 0, static_cast<std::size_t>(size));
  int done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, static_cast<std::size_t>(size - done),
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(Operation::Open, errno, path);
    if (got == 0) break;  // past the end: the rest reads as zero
    done += static_cast<int>(got);
  }
  return done;
}

// The durable part of a write. macOS's fsync leaves the data in the drive's cache; F_FULLFSYNC
// reaches the disk, and where a file system cannot do it, fsync is the best there is.
int sync_to_disk(int fd) {
#ifdef F_FULLFSYNC
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

std::int64_t file_length(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

// Puts back what a failed write changed: of the `written` bytes, those the file held before (the
// first `kept`), and the file's length before the write. This is the only place that shortens a
// file, and it only ever takes back the program's own growth.
void undo_write(int fd, std::int64_t offset, const unsigned char* old_bytes, int kept, int written,
                std::int64_t old_length) {
  for (int i = 0; i < std::min(kept, written); ++i) {
    ssize_t put;
    do {
      put = ::pwrite(fd, old_bytes + i, 1, static_cast<off_t>(offset + i));
    } while (put < 0 && errno == EINTR);
  }
  if (old_length >= 0 && file_length(fd) > old_length) {
    int result;
    do {
      result = ::ftruncate(fd, static_cast<off_t>(old_length));
    } while (result != 0 && errno == EINTR);
  }
  sync_to_disk(fd);
}

}  // namespace

std::int16_t SlotFile::read_word(std::int64_t offset) const {
  unsigned char bytes[2];
  read_bytes(*handle_, offset, bytes, 2);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

std::string SlotFile::read_text(std::int64_t offset, int size) const {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  read_bytes(*handle_, offset, reinterpret_cast<unsigned char*>(bytes.data()), size);
  bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
  return bytes;
}

void SlotFile::write_word(std::int64_t offset, std::int16_t value) {
  Handle& file = *handle_;
  if (!file.writable) fail(Operation::Write, file.write_refusal, file.path);
  const int fd = file.fd.get();
  const std::int64_t old_length = file_length(fd);
  if (old_length < 0) fail(Operation::Write, errno, file.path);
  unsigned char old_bytes[2];
  const int kept = read_bytes(file, offset, old_bytes, 2);

  const auto word = static_cast<std::uint16_t>(value);
  const unsigned char bytes[2] = {static_cast<unsigned char>(word & 0xFF),
                                  static_cast<unsigned char>(word >> 8)};
  int done = 0;
  while (done < 2) {
    const ssize_t put = ::pwrite(fd, bytes + done, static_cast<std::size_t>(2 - done),
                                 static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A limit or a full disk can stop the word half-way: nothing of it may stay.
      const int error = put < 0 ? errno : ENOSPC;
      undo_write(fd, offset, old_bytes, kept, done, old_length);
      fail(Operation::Write, error, file.path);
    }
    done += static_cast<int>(put);
  }
  // A file system that cannot sync at all answers EINVAL; that is no failure.
  if (sync_to_disk(fd) != 0 && errno != EINVAL) {
    const int error = errno;
    undo_write(fd, offset, old_bytes, kept, done, old_length);
    fail(Operation::Write, error, file.path);
  }
}

void SlotFile::close() {
  const int fd = handle_->fd.release();
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) fail(Operation::Write, errno, handle_->path);
}

void prepare_file_access() {
  // A write past RLIMIT_FSIZE then fails with EFBIG, which the write undoes and reports, instead
  // of the signal ending the program with the terminal raw and half a word written.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace varnhol
