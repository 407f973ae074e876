// Slot file access on POSIX systems: open(2), pread/pwrite, fstat, fsync (F_FULLFSYNC where the
// system has it) and readdir for the letter-case match. Only POSIX calls, but for what tells a
// file from a later one at its inode number: statx's birth time and the FS_IOC_GETVERSION ioctl
// where the system offers them (Linux), st_birthtimespec where struct stat has it (macOS).
// Every system call goes through the table below, so that a test can fail any one of them.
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
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "savefile/slot_file.hpp"
#include "savefile/system_calls.hpp"
#include "tables/failure.hpp"

namespace varnhol {

// System call table. Nothing else in this file calls the system: it calls an entry of `calls`,
// which reaches the system's function unless a FaultPlan makes that call fail.
namespace system_calls {
namespace {

// One entry: the call's name as the system spells it, and the system's function.
template <typename Function>
struct SystemCall;

template <typename Result, typename... Parameters>
struct SystemCall<Result(Parameters...)> {
  std::string_view name;
  Result (*system)(Parameters...);

  Result operator()(Parameters... arguments) const;
};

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
  SystemCall<int(int)> close{"close", ::close};
  SystemCall<DIR*(const char*)> opendir{"opendir", ::opendir};
  SystemCall<dirent*(DIR*)> readdir{"readdir", ::readdir};
  SystemCall<int(DIR*)> closedir{"closedir", ::closedir};
  SystemCall<int(int, const sigset_t*, sigset_t*)> sigprocmask{"sigprocmask", ::sigprocmask};
  SystemCall<int(int, const struct sigaction*, struct sigaction*)> sigaction{"sigaction",
                                                                             ::sigaction};
};

constexpr Table calls;

constexpr std::array names{
    calls.open.name,
    calls.fstat.name,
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
    calls.sigaction.name,
};

// End of the system call table.

// What the one living FaultPlan has counted and planned.
struct PlanState {
  std::vector<FaultPlan::Fault> faults;
  std::vector<bool> fired;
  std::array<int, names.size()> counts{};
};
std::optional<PlanState> plan;

std::size_t index_of(std::string_view name) {
  const auto* found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) throw std::invalid_argument("no system call " + std::string(name));
  return static_cast<std::size_t>(found - names.begin());
}

// Counts the call and tells whether the plan makes it fail; errno is then the fault's error.
bool fails_now(std::string_view name) {
  if (!plan) return false;
  const int nth = ++plan->counts[index_of(name)];
  for (std::size_t i = 0; i < plan->faults.size(); ++i) {
    if (plan->faults[i].call == name && plan->faults[i].nth == nth) {
      plan->fired[i] = true;
      errno = plan->faults[i].error;
      return true;
    }
  }
  return false;
}

template <typename Result, typename... Parameters>
Result SystemCall<Result(Parameters...)>::operator()(Parameters... arguments) const {
  if (fails_now(name)) {
    if constexpr (std::is_pointer_v<Result>) {
      return nullptr;
    } else {
      return -1;
    }
  }
  return system(arguments...);
}

}  // namespace

std::span<const std::string_view> call_names() { return names; }

FaultPlan::FaultPlan(std::vector<Fault> faults) {
  if (plan) throw std::logic_error("a FaultPlan is already living");
  for (const Fault& fault : faults) index_of(fault.call);
  plan.emplace();
  plan->fired.assign(faults.size(), false);
  plan->faults = std::move(faults);
}

FaultPlan::~FaultPlan() { plan.reset(); }

int FaultPlan::count(std::string_view call) const { return plan->counts[index_of(call)]; }

bool FaultPlan::all_fired() const {
  return std::all_of(plan->fired.begin(), plan->fired.end(), [](bool fired) { return fired; });
}

}  // namespace system_calls

using system_calls::calls;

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
  int fd;
  do {
    fd = calls.open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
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
  DIR* dir = calls.opendir(head.empty() ? "." : head.c_str());
  if (dir == nullptr) {
    listing.error = errno;
    return listing;
  }
  const std::string_view own_name = "CIVIL0.SVE";
  for (;;) {
    errno = 0;
    const dirent* entry = calls.readdir(dir);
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
  calls.closedir(dir);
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
  do {
    result = calls.statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &extended);
  } while (result != 0 && errno == EINTR);
  if (result == 0 && (extended.stx_mask & STATX_BTIME) != 0) {
    return {static_cast<std::uint64_t>(extended.stx_btime.tv_sec),
            static_cast<std::uint64_t>(extended.stx_btime.tv_nsec)};
  }
  if (result != 0 && errno != ENOSYS) fail(Operation::Open, errno, path);
#endif
#ifdef FS_IOC_GETVERSION
  long generation = 0;
  do {
    result = calls.ioctl_get_version(fd, &generation);
  } while (result != 0 && errno == EINTR);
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
std::unique_ptr<SlotFile::Handle> accept(Opened opened, std::string path) {
  struct stat status {};
  if (calls.fstat(opened.fd.get(), &status) != 0) fail(Operation::Open, errno, path);
  if (!S_ISREG(status.st_mode)) return nullptr;
  const Birth birth = birth_of(opened.fd.get(), status, path);
  auto handle = std::make_unique<SlotFile::Handle>();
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
        fd = calls.open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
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
    const ssize_t got = calls.pread(fd, bytes + done, static_cast<std::size_t>(size - done),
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
  if (calls.fcntl_full_fsync(fd) == 0) return 0;
#endif
  int result;
  do {
    result = calls.fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

std::int64_t file_length(int fd) {
  struct stat status {};
  return calls.fstat(fd, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

// Puts back what a failed write changed: of the `written` bytes, those the file held before (the
// first `kept`), and the file's length before the write. This is the only place that shortens a
// file, and it only ever takes back the program's own growth.
void undo_write(int fd, std::int64_t offset, const unsigned char* old_bytes, int kept, int written,
                std::int64_t old_length) {
  for (int i = 0; i < std::min(kept, written); ++i) {
    ssize_t put;
    do {
      put = calls.pwrite(fd, old_bytes + i, 1, static_cast<off_t>(offset + i));
    } while (put < 0 && errno == EINTR);
  }
  if (old_length >= 0 && file_length(fd) > old_length) {
    int result;
    do {
      result = calls.ftruncate(fd, static_cast<off_t>(old_length));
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
    const ssize_t put = calls.pwrite(fd, bytes + done, static_cast<std::size_t>(2 - done),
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
  if (fd >= 0 && calls.close(fd) != 0 && errno != EINTR)
    fail(Operation::Write, errno, handle_->path);
}

void prepare_file_access() {
  // A write past RLIMIT_FSIZE then fails with EFBIG, which the write undoes and reports, instead
  // of the signal ending the program with the terminal raw and half a word written.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  calls.sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace varnhol
