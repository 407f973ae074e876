// Slot file access on POSIX systems: open(2), pread/pwrite, fstat, fsync (F_FULLFSYNC where the
// system has it), readdir for the letter-case match and stat for the save directory's folder test.
// Only POSIX calls, but for what tells a file from a later one at its inode number: statx's birth
// time and the FS_IOC_GETVERSION ioctl where the system offers them (Linux), st_birthtimespec where
// struct stat has it (macOS). Every system call goes through the table below, so that a test can
// fail any one of them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<linux/fs.h>)
#include <linux/fs.h>  // FS_IOC_GETVERSION
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "savefile/slot_file.hpp"
#include "savefile/slot_file_posix.hpp"
#include "savefile/system_calls.hpp"
#include "savefile/word_write.hpp"
#include "tables/failure.hpp"
#include "tables/signals_posix.hpp"
#include "tables/system_call.hpp"

namespace varnhol {

// System call table. Nothing else in this file calls the system: it calls an entry of `calls`,
// which reaches the system's function unless a FaultPlan makes that call fail.
namespace system_calls {
namespace {

// One entry: the call's name as the system spells it, and the system's function.
template <typename Function>
using SystemCall = faults::SystemCall<planned_error, Function>;

int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
#ifdef F_FULLFSYNC
int full_fsync(int fd) { return ::fcntl(fd, F_FULLFSYNC); }
#endif
#ifdef FS_IOC_GETVERSION
int get_inode_generation(int fd, long* generation) {
  return ::ioctl(fd, FS_IOC_GETVERSION, generation);
}
#endif

struct Table {
  SystemCall<int(const char*, int, mode_t)> open{"open", open_file};
  SystemCall<int(int, struct stat*)> fstat{"fstat", ::fstat};
  SystemCall<int(const char*, struct stat*)> stat{"stat", ::stat};
#ifdef STATX_BTIME
  SystemCall<int(int, const char*, int, unsigned, struct statx*)> statx{"statx", ::statx};
#endif
#ifdef FS_IOC_GETVERSION
  SystemCall<int(int, long*)> ioctl_get_version{"ioctl", get_inode_generation};
#endif
  SystemCall<ssize_t(int, void*, std::size_t, off_t)> pread{"pread", ::pread};
  SystemCall<ssize_t(int, const void*, std::size_t, off_t)> pwrite{"pwrite", ::pwrite};
#ifdef F_FULLFSYNC
  SystemCall<int(int)> fcntl_full_fsync{"fcntl", full_fsync};
#endif
  SystemCall<int(int)> fsync{"fsync", ::fsync};
  SystemCall<int(int, off_t)> ftruncate{"ftruncate", ::ftruncate};
  SystemCall<int(int)> close{"close", ::close, true};
  SystemCall<DIR*(const char*)> opendir{"opendir", ::opendir};
  SystemCall<dirent*(DIR*)> readdir{"readdir", ::readdir};
  SystemCall<int(DIR*)> closedir{"closedir", ::closedir, true};
  SystemCall<int(int, const sigset_t*, sigset_t*)> sigprocmask{"sigprocmask", ::sigprocmask};
  SystemCall<int(sigset_t*)> sigpending{"sigpending", ::sigpending};
  SystemCall<int(int, const struct sigaction*, struct sigaction*)> sigaction{"sigaction",
                                                                             ::sigaction};
  // Standard error, for the line that says whether the edit was made when a signal waited for it.
  SystemCall<ssize_t(int, const void*, std::size_t)> write{"write", ::write};
};

constexpr Table calls;

constexpr std::array names{
    calls.open.name,
    calls.fstat.name,
    calls.stat.name,
#ifdef STATX_BTIME
    calls.statx.name,
#endif
#ifdef FS_IOC_GETVERSION
    calls.ioctl_get_version.name,
#endif
    calls.pread.name,
    calls.pwrite.name,
#ifdef F_FULLFSYNC
    calls.fcntl_full_fsync.name,
#endif
    calls.fsync.name,
    calls.ftruncate.name,
    calls.close.name,
    calls.opendir.name,
    calls.readdir.name,
    calls.closedir.name,
    calls.sigprocmask.name,
    calls.sigpending.name,
    calls.sigaction.name,
    calls.write.name,
};

// End of the system call table.

}  // namespace

std::span<const std::string_view> call_names() { return names; }

}  // namespace system_calls

using system_calls::calls;

namespace {

// What was being done when the system refused: opening, querying or reading the file, creating a
// missing one, or writing it.
enum class Operation { Open, Create, Write };

struct ErrorMapping {
  int error;
  FailureKind on_open;              // opening, querying or reading the file
  FailureKind on_write;             // writing or syncing it
  bool not_a_regular_file = false;  // said instead of the system's text, which would mislead
  std::optional<FailureKind> on_create = std::nullopt;  // creating it, where that differs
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
    // A full disk or quota refuses a new file because the folder has no room for one: for the
    // creation of a missing slot file that is "Too many files", elsewhere a full disk.
    ErrorMapping{ENOSPC, FailureKind::DiskFull, FailureKind::DiskFull, false,
                 FailureKind::TooManyFiles},
    ErrorMapping{EDQUOT, FailureKind::DiskFull, FailureKind::DiskFull, false,
                 FailureKind::TooManyFiles},
    ErrorMapping{EFBIG, FailureKind::PathFileAccessError, FailureKind::DiskFull},
};

// Errors the file code answers in a way of its own rather than by the table: EINTR is retried,
// EEXIST at the creation means another program created the file meanwhile, EINVAL from fsync is a
// file system that cannot sync.
constexpr std::array errors_handled_apart{EINTR, EEXIST, EINVAL};

constexpr auto known_error_numbers = [] {
  std::array<int, error_mappings.size() + errors_handled_apart.size()> errors{};
  std::size_t next = 0;
  for (const auto& mapping : error_mappings) errors[next++] = mapping.error;
  for (const int error : errors_handled_apart) errors[next++] = error;
  return errors;
}();

// The failure that `error` means for `operation`; `more` goes after the reason.
Failure failure(Operation operation, int error, const std::string& path,
                const std::string& more = {}) {
  const auto* mapping = std::find_if(error_mappings.begin(), error_mappings.end(),
                                     [&](const ErrorMapping& row) { return row.error == error; });
  if (mapping == error_mappings.end()) {
    return Failure(FailureKind::PathFileAccessError, path, std::strerror(error) + more);
  }
  FailureKind kind = mapping->on_open;
  if (operation == Operation::Write) kind = mapping->on_write;
  if (operation == Operation::Create) kind = mapping->on_create.value_or(mapping->on_open);
  const std::string reason =
      mapping->not_a_regular_file ? reason_text(Reason::NotARegularFile) : std::strerror(error);
  return Failure(kind, path, reason + more);
}

[[noreturn]] void fail(Operation operation, int error, const std::string& path) {
  throw failure(operation, error, path);
}

// Calls `call` again for as long as a signal interrupts it: a call that fails answers -1 or a null
// pointer with errno set.
template <typename Call>
auto retrying(const Call& call) {
  for (;;) {
    errno = 0;
    const auto result = call();
    bool failed = false;
    if constexpr (std::is_pointer_v<decltype(result)>) {
      failed = result == nullptr;
    } else {
      failed = result < 0;
    }
    if (!failed || errno != EINTR) return result;
  }
}

}  // namespace

std::span<const int> system_calls::known_errors() { return known_error_numbers; }
// An input/output error: real, and named by no mapping.
int system_calls::unknown_error() { return EIO; }

namespace {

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
      if (fd_ >= 0) calls.close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) calls.close(fd_);
  }

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// O_NONBLOCK so that a FIFO at the name can never hold the program up; O_NOCTTY so that a
// terminal at the name never becomes the controlling one. Neither changes a regular file.
int open_retrying(const std::string& path, int flags) {
  return retrying(
      [&] { return calls.open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666); });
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
  const char* const folder = head.empty() ? "." : head.c_str();
  DIR* dir = retrying([&] { return calls.opendir(folder); });
  if (dir == nullptr) {
    listing.error = errno;
    return listing;
  }
  const std::string_view own_name = "CIVIL0.SVE";
  for (;;) {
    const dirent* entry = retrying([&] { return calls.readdir(dir); });
    if (entry == nullptr) {
      listing.error = errno;
      break;
    }
    const std::string_view name(entry->d_name);
    if (name.size() != prefix.size() + own_name.size() || !name.starts_with(prefix)) continue;
    const std::string_view own = name.substr(prefix.size());
    const char digit = own[5];
    if (digit < '0' || digit > '9' || !is_slot_file_name(own, digit - '0')) continue;
    std::string& match = listing.matches[static_cast<std::size_t>(digit - '0')];
    if (match.empty() || name < match) match = std::string(name);
  }
  // What closing a directory stream answers changes nothing that was read from it.
  static_cast<void>(calls.closedir(dir));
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
  WrittenWord written;
};

namespace {

using Birth = std::array<std::uint64_t, 2>;

// The birth time that struct stat carries on the systems whose stat has one (macOS, the BSDs).
template <typename Status>
std::optional<Birth> birth_in(const Status& status) {
  if constexpr (requires { status.st_birthtimespec.tv_sec; }) {
    return Birth{static_cast<std::uint64_t>(status.st_birthtimespec.tv_sec),
                 static_cast<std::uint64_t>(status.st_birthtimespec.tv_nsec)};
  } else {
    return std::nullopt;
  }
}

// What tells the open file from one created later with the same device and inode number, as
// ext4 and a tmpfs mounted anew hand them out: its birth time where the file system keeps one,
// else its inode generation, else nothing (zeros). What the system does not offer at all (no
// statx in the kernel, no such ioctl for the file system) is passed over; any other refusal is a
// failure of the access, since a birth that is missing only this time would look like another
// file at the write.
Birth birth_of([[maybe_unused]] int fd, const struct stat& status, const std::string& path) {
  if (const auto birth = birth_in(status)) return *birth;
  [[maybe_unused]] int result = 0;
#ifdef STATX_BTIME
  struct statx extended {};
  result = retrying([&] { return calls.statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &extended); });
  if (result == 0 && (extended.stx_mask & STATX_BTIME) != 0) {
    return {static_cast<std::uint64_t>(extended.stx_btime.tv_sec),
            static_cast<std::uint64_t>(extended.stx_btime.tv_nsec)};
  }
  if (result != 0 && errno != ENOSYS) fail(Operation::Open, errno, path);
#endif
#ifdef FS_IOC_GETVERSION
  long generation = 0;
  result = retrying([&] { return calls.ioctl_get_version(fd, &generation); });
  if (result == 0) return {0, static_cast<std::uint64_t>(generation)};
  if (errno != ENOTTY && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
    fail(Operation::Open, errno, path);
  }
#endif
  static_cast<void>(path);
  return {};
}

// The one place where an open file is accepted: anything but a regular file is refused (nothing
// is given) before a byte of it is read or written.
SlotFile::HandlePointer accept(Opened opened, std::string path) {
  struct stat status {};
  if (retrying([&] { return calls.fstat(opened.fd.get(), &status); }) != 0) {
    fail(Operation::Open, errno, path);
  }
  if (!S_ISREG(status.st_mode)) return nullptr;
  const Birth birth = birth_of(opened.fd.get(), status, path);
  auto handle = SlotFile::HandlePointer(new SlotFile::Handle);
  handle->fd = std::move(opened.fd);
  handle->path = std::move(path);
  handle->writable = opened.writable;
  handle->write_refusal = opened.write_refusal;
  handle->read_refusal = opened.read_refusal;
  handle->identity = {static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino), birth};
  return handle;
}

// The name a slot file is found by when it is not there as written: the folder's entry that
// differs from it only in letter case, or empty when there is none. The folder is read on the
// first such miss of a screen and not again. Throws when it cannot be read, since a save could
// then hide under another case and a file created now would shadow it for good.
std::string matched_name(const std::string& save_directory, SaveFolder::ListingPointer& listing,
                         int slot, const std::string& path) {
  if (!listing) listing.reset(new SaveFolder::Listing(list_folder(save_directory)));
  if (listing->error == ENOENT || listing->error == ENOTDIR) fail(Operation::Open, ENOENT, path);
  if (listing->error != 0) {
    throw Failure(FailureKind::PathFileAccessError, path, Reason::FolderCannotBeListed);
  }
  const std::string& match = listing->matches[static_cast<std::size_t>(slot)];
  return match.empty() ? std::string() : split(save_directory).head + match;
}

// Opens the slot file at `path` by `open_by_name` and, where no file has that name, at the name
// the folder holds for the slot in another letter case, which `path` then becomes; nothing where
// neither is there.
template <typename OpenByName>
std::optional<Opened> open_in_any_case(const std::string& save_directory,
                                       SaveFolder::ListingPointer& listing, int slot,
                                       std::string& path, OpenByName open_by_name) {
  Opened opened = open_by_name(path);
  if (opened.error != ENOENT) return opened;
  std::string match = matched_name(save_directory, listing, slot, path);
  if (match.empty()) return std::nullopt;
  path = std::move(match);
  return open_by_name(path);
}

}  // namespace

void SaveFolder::FreeListing::operator()(Listing* listing) const { delete listing; }
void SlotFile::FreeHandle::operator()(Handle* handle) const { delete handle; }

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
      const int fd = open_retrying(path, O_RDWR | O_CREAT | O_EXCL);
      if (fd >= 0) {
        opened = {FileDescriptor(fd), true, 0, 0, false};
      } else if (errno == EEXIST) {
        opened = open_sequence(path);  // created meanwhile: open it like any existing file
      } else {
        fail(Operation::Create, errno, path);  // nothing exists to fall back to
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
  std::optional<Opened> found =
      open_in_any_case(folder.save_directory(), folder.listing_, slot, path, open_sequence);
  if (!found) return std::nullopt;
  Opened& opened = *found;
  if (nothing_at_the_name(opened.error)) return std::nullopt;
  if (opened.error != 0) fail(Operation::Open, opened.error, path);
  auto handle = accept(std::move(opened), path);
  if (!handle) return std::nullopt;  // something else than the regular file that stood there
  return SlotFile(std::move(handle));
}

std::optional<SlotFile> SlotFile::open_for_editing(SaveFolder& folder, int slot) {
  std::string path = slot_file_name(folder.save_directory(), slot);
  const auto open_editing = [](const std::string& name) {
    Opened opened;
    if (const int fd = open_retrying(name, O_RDWR); fd >= 0) {
      opened.fd = FileDescriptor(fd);
      opened.writable = true;
      return opened;
    }
    opened.error = errno;
    if (!refused_for_access(opened.error)) return opened;
    const int refusal = opened.error;
    if (const int fd = open_retrying(name, O_RDONLY); fd >= 0) {
      return Opened{FileDescriptor(fd), false, refusal, 0, 0, false};
    }
    opened.error = errno;
    return opened;
  };
  std::optional<Opened> found =
      open_in_any_case(folder.save_directory(), folder.listing_, slot, path, open_editing);
  if (!found) return std::nullopt;
  Opened& opened = *found;
  if (opened.error != 0) fail(Operation::Open, opened.error, path);
  auto handle = accept(std::move(opened), path);
  if (!handle) throw Failure(FailureKind::PathFileAccessError, path, Reason::NotARegularFile);
  return SlotFile(std::move(handle));
}

std::optional<SlotFile> SlotFile::open_for_reading(SaveFolder& folder, int slot) {
  std::string path = slot_file_name(folder.save_directory(), slot);
  const auto open_reading = [](const std::string& name) {
    const int fd = open_retrying(name, O_RDONLY);
    return fd >= 0 ? Opened{FileDescriptor(fd), false, EBADF, 0, 0, false}
                   : Opened{FileDescriptor(), false, 0, 0, errno, false};
  };
  std::optional<Opened> found =
      open_in_any_case(folder.save_directory(), folder.listing_, slot, path, open_reading);
  if (!found) return std::nullopt;
  Opened& opened = *found;
  if (opened.error != 0) fail(Operation::Open, opened.error, path);
  auto handle = accept(std::move(opened), path);
  if (!handle) throw Failure(FailureKind::PathFileAccessError, path, Reason::NotARegularFile);
  return SlotFile(std::move(handle));
}

namespace {

// Reads what there is of `size` bytes at `offset` into `bytes`, zeros past the end; gives how many
// bytes the file had there, or -1 with errno set.
int read_at(int fd, std::int64_t offset, unsigned char* bytes, int size) {
  std::memset(bytes, 0, static_cast<std::size_t>(size));
  int done = 0;
  while (done < size) {
    const ssize_t got = retrying([&] {
      return calls.pread(fd, bytes + done, static_cast<std::size_t>(size - done),
                         static_cast<off_t>(offset + done));
    });
    if (got < 0) return -1;
    if (got == 0) break;  // past the end: the rest reads as zero
    done += static_cast<int>(got);
  }
  return done;
}

}  // namespace

int SlotFile::read_bytes(const Handle& file, std::int64_t offset, unsigned char* bytes, int size) {
  // A file that could be opened only for writing says why it could not be read.
  if (file.read_refusal != 0) fail(Operation::Open, file.read_refusal, file.path);
  const int done = read_at(file.fd.get(), offset, bytes, size);
  if (done < 0) fail(Operation::Open, errno, file.path);
  return done;
}

namespace {

// Writes all `size` bytes at `offset`: the bytes written, all of them unless the system refused
// the rest (errno then says why; a write that makes no progress is a full disk).
int write_at(int fd, std::int64_t offset, const unsigned char* bytes, int size) {
  int done = 0;
  while (done < size) {
    const ssize_t put = retrying([&] {
      return calls.pwrite(fd, bytes + done, static_cast<std::size_t>(size - done),
                          static_cast<off_t>(offset + done));
    });
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<int>(put);
  }
  return done;
}

// The durable part of a write: 0 once the file is on the disk, else the system's error (EINVAL
// where the file system cannot sync at all). macOS's fsync leaves the data in the drive's cache;
// F_FULLFSYNC reaches the disk, and where a file system cannot do it, fsync is the best there is.
int sync_to_disk(int fd) {
#ifdef F_FULLFSYNC
  if (retrying([&] { return calls.fcntl_full_fsync(fd); }) == 0) return 0;
#endif
  return retrying([&] { return calls.fsync(fd); }) == 0 ? 0 : errno;
}

std::int64_t file_length(int fd) {
  struct stat status {};
  const int result = retrying([&] { return calls.fstat(fd, &status); });
  return result == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

// Holds every deadly asynchronous signal, and Ctrl+Z's stop, for as long as a word is being
// written and, where that fails, undone: a file-size limit splits the word's write in two, and a
// signal between the halves would end the program with half a word in the file. A held signal acts
// as soon as the hold ends.
class SignalHold {
 public:
  SignalHold() {
    sigset_t deadly;
    sigemptyset(&deadly);
    for (const int signal_number : signals_held_by_a_write()) {
      sigaddset(&deadly, signal_number);
    }
    held_ = retrying([&] { return calls.sigprocmask(SIG_BLOCK, &deadly, &previous_); }) == 0;
    if (!held_) error_ = errno;
  }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
  ~SignalHold() { release(); }

  // 0 when the signals are held, else why they could not be.
  int error() const { return error_; }

  void release() {
    if (!held_) return;
    held_ = false;
    // The mask given back is the one the system gave, so a refusal can only be passing; the
    // signals must not stay held for the rest of the run, however often a signal interrupts.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (retrying([&] { return calls.sigprocmask(SIG_SETMASK, &previous_, nullptr); }) == 0) {
        return;
      }
    }
  }

 private:
  sigset_t previous_{};
  bool held_ = false;
  int error_ = 0;
};

// The write-back's calls on one open file, for the write and its undo (word_write.cpp).
class PosixFileCalls final : public OpenFileCalls {
 public:
  explicit PosixFileCalls(SlotFile::Handle& file) : file_(file) {}

  int write_refusal() const override { return file_.writable ? 0 : file_.write_refusal; }
  Transfer read_bytes_at(std::int64_t offset, unsigned char* bytes, int size) override {
    if (file_.read_refusal != 0) return {0, file_.read_refusal};
    const int done = read_at(file_.fd.get(), offset, bytes, size);
    return done < 0 ? Transfer{0, errno} : Transfer{done, 0};
  }
  Transfer write_bytes_at(std::int64_t offset, const unsigned char* bytes, int size) override {
    const int done = write_at(file_.fd.get(), offset, bytes, size);
    return {done, done == size ? 0 : errno};
  }
  int sync_to_disk() override { return varnhol::sync_to_disk(file_.fd.get()); }
  // A file system that cannot sync at all answers EINVAL.
  bool cannot_sync(int error) const override { return error == EINVAL; }
  Length file_length() override {
    const std::int64_t length = varnhol::file_length(file_.fd.get());
    return length < 0 ? Length{0, errno} : Length{length, 0};
  }
  int cut_to(std::int64_t length) override {
    const int fd = file_.fd.get();
    return retrying([&] { return calls.ftruncate(fd, static_cast<off_t>(length)); }) == 0 ? 0
                                                                                          : errno;
  }
  int hold_ends() override {
    hold_.emplace();
    return hold_->error();
  }
  void release_ends() override { hold_.reset(); }
  bool end_waiting() override {
    sigset_t pending;
    sigemptyset(&pending);
    if (calls.sigpending(&pending) != 0) return false;  // none known to wait
    const std::span<const int> deadly = deadly_asynchronous_signals();
    // The system's own SIGXFSZ for a write past the file-size limit ends nothing: the write came
    // back with its error, and says it.
    return std::any_of(deadly.begin(), deadly.end(), [&pending](int signal_number) {
      return signal_number != SIGXFSZ && sigismember(&pending, signal_number) == 1;
    });
  }
  void say_now(std::string_view line) override {
    std::size_t at = 0;
    while (at < line.size()) {
      const ssize_t put =
          retrying([&] { return calls.write(STDERR_FILENO, line.data() + at, line.size() - at); });
      if (put <= 0) return;
      at += static_cast<std::size_t>(put);
    }
  }
  const std::string& file_name() const override { return file_.path; }
  int close_file() override {
    const int fd = file_.fd.release();
    // Linux has closed the descriptor when close answers EINTR: nothing is left to do.
    if (fd < 0 || calls.close(fd) == 0 || errno == EINTR) return 0;
    return errno;
  }

  Failure read_failure(int error) const override {
    return failure(Operation::Open, error, file_.path);
  }
  Failure write_failure(int error, const std::string& more) const override {
    return failure(Operation::Write, error, file_.path, more);
  }

 private:
  SlotFile::Handle& file_;
  std::optional<SignalHold> hold_;
};

}  // namespace

FileState SlotFile::state() const {
  struct stat status {};
  if (retrying([&] { return calls.fstat(handle_->fd.get(), &status); }) != 0) {
    fail(Operation::Open, errno, handle_->path);
  }
  return {static_cast<std::int64_t>(status.st_size),
          {static_cast<std::int64_t>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec},
          {static_cast<std::int64_t>(status.st_ctim.tv_sec), status.st_ctim.tv_nsec}};
}

void SlotFile::check_writable() const {
  if (!handle_->writable) fail(Operation::Write, handle_->write_refusal, handle_->path);
}

bool SlotFile::name_holds_this_file() const {
  // The file is open, so its inode is not freed and its number stands for no other file: the
  // device and inode number alone tell whether the name still reaches it.
  struct stat status {};
  if (retrying([&] { return calls.stat(handle_->path.c_str(), &status); }) == 0) {
    return static_cast<std::uint64_t>(status.st_dev) == handle_->identity.volume &&
           static_cast<std::uint64_t>(status.st_ino) == handle_->identity.index;
  }
  if (nothing_at_the_name(errno)) return false;
  throw failure(Operation::Open, errno, handle_->path,
                "; " + reason_text(Reason::NameNotCheckedAfter));
}

void SlotFile::write_word(std::int64_t offset, std::int16_t value) {
  PosixFileCalls file(*handle_);
  write_word_into(file, handle_->written, offset, value);
}

void SlotFile::close() {
  PosixFileCalls file(*handle_);
  close_after_write(file, handle_->written);
}

std::span<const int> signals_held_by_a_write() {
  static const std::vector<int> signals = [] {
    const std::span<const int> deadly = deadly_asynchronous_signals();
    std::vector<int> all(deadly.begin(), deadly.end());
    all.push_back(SIGTSTP);
    return all;
  }();
  return signals;
}

bool names_existing_folder(const std::string& path) {
  struct stat status {};
  return retrying([&] { return calls.stat(path.c_str(), &status); }) == 0 &&
         S_ISDIR(status.st_mode);
}

void prepare_file_access() {
  // A write past RLIMIT_FSIZE then fails with EFBIG, which the write undoes and reports, instead
  // of the signal ending the program with the terminal raw and half a word written. A handler
  // already there (the terminal's, which lets the system's own SIGXFSZ pass) is kept.
  struct sigaction now {};
  calls.sigaction(SIGXFSZ, nullptr, &now);
  if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  calls.sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace varnhol
