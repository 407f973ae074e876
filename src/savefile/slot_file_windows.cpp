// Slot file access on Windows: CreateFileW, ReadFile and WriteFile at OVERLAPPED offsets,
// FlushFileBuffers, GetFileInformationByHandle. Names are UTF-8 inside the program and UTF-16
// here. The file system matches names without regard to case, so civil0.sve is CIVIL0.SVE by
// itself and the folder never needs listing. Every system call goes through the table below, so
// that a test can fail any one of them.
//
// Every open shares reading and writing with other programs, so that DOSBox or the game holding a
// save open does not keep Varnhol from it. A program that holds the save in a way that refuses
// Varnhol's (a share mode without reading or writing, a lock) is a sharing or lock violation,
// "Permission denied" as under DOS: a holder that shares reading lets the save be read and refuses
// its write, any other refuses every access, always before a byte is written.
#include "savefile/slot_file_windows.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "savefile/slot_file.hpp"
#include "savefile/system_calls.hpp"
#include "savefile/word_write.hpp"
#include "tables/failure.hpp"
#include "tables/utf16.hpp"

namespace varnhol {

// System call table. Nothing else in this file calls the system: it calls an entry of `calls`,
// which reaches the system's function unless a FaultPlan makes that call fail. The error's own
// calls (GetLastError, SetLastError, FormatMessageW, LocalFree) cannot fail an access and are
// called directly.
namespace system_calls {
namespace {

// One entry: the call's name as the system spells it, the system's function and what the call
// answers when it fails.
template <typename Function>
struct SystemCall;

template <typename Result, typename... Parameters>
struct SystemCall<Result(Parameters...)> {
  std::string_view name;
  Result(WINAPI* system)(Parameters...);
  Result failed;
  bool made_when_failed = false;  // the system carries the call out whatever it answers

  Result operator()(Parameters... arguments) const;
};

struct Table {
  SystemCall<HANDLE(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)>
      CreateFileW{"CreateFileW", ::CreateFileW, INVALID_HANDLE_VALUE};
  SystemCall<DWORD(LPCWSTR)> GetFileAttributesW{"GetFileAttributesW", ::GetFileAttributesW,
                                                INVALID_FILE_ATTRIBUTES};
  SystemCall<DWORD(HANDLE)> GetFileType{"GetFileType", ::GetFileType, FILE_TYPE_UNKNOWN};
  SystemCall<BOOL(HANDLE, LPBY_HANDLE_FILE_INFORMATION)> GetFileInformationByHandle{
      "GetFileInformationByHandle", ::GetFileInformationByHandle, FALSE};
  SystemCall<BOOL(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD)> GetFileInformationByHandleEx{
      "GetFileInformationByHandleEx", ::GetFileInformationByHandleEx, FALSE};
  SystemCall<BOOL(HANDLE, PLARGE_INTEGER)> GetFileSizeEx{"GetFileSizeEx", ::GetFileSizeEx, FALSE};
  SystemCall<BOOL(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED)> ReadFile{"ReadFile", ::ReadFile,
                                                                          FALSE};
  SystemCall<BOOL(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)> WriteFile{"WriteFile",
                                                                            ::WriteFile, FALSE};
  SystemCall<BOOL(HANDLE)> FlushFileBuffers{"FlushFileBuffers", ::FlushFileBuffers, FALSE};
  SystemCall<BOOL(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD)> SetFileInformationByHandle{
      "SetFileInformationByHandle", ::SetFileInformationByHandle, FALSE};
  // A handle is closed whatever CloseHandle answers.
  SystemCall<BOOL(HANDLE)> CloseHandle{"CloseHandle", ::CloseHandle, FALSE, true};
  // The folder's entry for a name, to show a slot file's name as it is stored.
  SystemCall<HANDLE(LPCWSTR, LPWIN32_FIND_DATAW)> FindFirstFileW{"FindFirstFileW", ::FindFirstFileW,
                                                                 INVALID_HANDLE_VALUE};
  SystemCall<BOOL(HANDLE)> FindClose{"FindClose", ::FindClose, FALSE, true};
  SystemCall<BOOL(PHANDLER_ROUTINE, BOOL)> SetConsoleCtrlHandler{"SetConsoleCtrlHandler",
                                                                 ::SetConsoleCtrlHandler, FALSE};
  SystemCall<UINT(UINT)> SetErrorMode{"SetErrorMode", ::SetErrorMode, 0};
};

const Table calls;

const std::array names{
    calls.CreateFileW.name,
    calls.GetFileAttributesW.name,
    calls.GetFileType.name,
    calls.GetFileInformationByHandle.name,
    calls.GetFileInformationByHandleEx.name,
    calls.GetFileSizeEx.name,
    calls.ReadFile.name,
    calls.WriteFile.name,
    calls.FlushFileBuffers.name,
    calls.SetFileInformationByHandle.name,
    calls.CloseHandle.name,
    calls.FindFirstFileW.name,
    calls.FindClose.name,
    calls.SetConsoleCtrlHandler.name,
    calls.SetErrorMode.name,
};

// End of the system call table.

// Counts the call, runs what its fault does meanwhile and tells whether the fault makes it fail;
// the thread's last error is then the fault's error.
bool fails_now(std::string_view name) {
  const std::optional<int> error = planned_error(name);
  if (error) SetLastError(static_cast<DWORD>(*error));
  return error.has_value();
}

template <typename Result, typename... Parameters>
Result SystemCall<Result(Parameters...)>::operator()(Parameters... arguments) const {
  if (!fails_now(name)) return system(arguments...);
  if (made_when_failed) {
    const DWORD error = GetLastError();
    system(arguments...);
    SetLastError(error);
  }
  return failed;
}

}  // namespace

std::span<const std::string_view> call_names() { return names; }

}  // namespace system_calls

using system_calls::calls;

namespace {

struct ErrorMapping {
  DWORD error;
  FailureKind kind;
  // Creating a missing slot file: a full disk is then a folder without room for a new file.
  std::optional<FailureKind> on_create = std::nullopt;
};

// What the system's refusals mean to the user. Every failure shows the system's own text after
// the file's name; an error not listed is a "Path/File access error".
constexpr std::array error_mappings{
    ErrorMapping{ERROR_FILE_NOT_FOUND, FailureKind::PathNotFound},
    ErrorMapping{ERROR_PATH_NOT_FOUND, FailureKind::PathNotFound},
    ErrorMapping{ERROR_INVALID_NAME, FailureKind::PathNotFound},
    ErrorMapping{ERROR_BAD_PATHNAME, FailureKind::PathNotFound},
    ErrorMapping{ERROR_INVALID_DRIVE, FailureKind::PathNotFound},
    ErrorMapping{ERROR_BAD_NETPATH, FailureKind::PathNotFound},
    ErrorMapping{ERROR_FILENAME_EXCED_RANGE, FailureKind::PathNotFound},
    ErrorMapping{ERROR_DIRECTORY, FailureKind::PathNotFound},
    ErrorMapping{ERROR_ACCESS_DENIED, FailureKind::PathFileAccessError},
    ErrorMapping{ERROR_WRITE_PROTECT, FailureKind::PathFileAccessError},
    ErrorMapping{ERROR_SHARING_VIOLATION, FailureKind::PermissionDenied},
    ErrorMapping{ERROR_LOCK_VIOLATION, FailureKind::PermissionDenied},
    ErrorMapping{ERROR_TOO_MANY_OPEN_FILES, FailureKind::TooManyFiles},
    ErrorMapping{ERROR_CANNOT_MAKE, FailureKind::TooManyFiles},  // a full FAT root directory
    ErrorMapping{ERROR_DISK_FULL, FailureKind::DiskFull, FailureKind::TooManyFiles},
    ErrorMapping{ERROR_HANDLE_DISK_FULL, FailureKind::DiskFull, FailureKind::TooManyFiles},
};

// Errors the file code answers in a way of its own rather than by the table: the end of the file
// reads as zeros, a file that exists at its creation was created meanwhile by another program,
// and a volume that keeps no 128-bit file IDs answers the query for one with one of the last three.
constexpr std::array<DWORD, 5> errors_handled_apart{ERROR_HANDLE_EOF, ERROR_FILE_EXISTS,
                                                    ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED,
                                                    ERROR_INVALID_FUNCTION};

constexpr auto known_error_numbers = [] {
  std::array<int, error_mappings.size() + errors_handled_apart.size()> errors{};
  std::size_t next = 0;
  for (const auto& mapping : error_mappings) errors[next++] = static_cast<int>(mapping.error);
  for (const DWORD error : errors_handled_apart) errors[next++] = static_cast<int>(error);
  return errors;
}();

// The system's own words for an error, without the full stop and line break it ends them with.
std::string system_text(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                            words.back() == L' ' || words.back() == L'.')) {
    words.pop_back();
  }
  return words.empty() ? "error " + std::to_string(error) : utf8_of(words);
}

// The failure of a refused call, its reason the system's text and `more` behind it.
Failure failure(DWORD error, const std::string& path, bool creating = false,
                const std::string& more = {}) {
  for (const auto& mapping : error_mappings) {
    if (mapping.error == error) {
      const FailureKind kind = creating ? mapping.on_create.value_or(mapping.kind) : mapping.kind;
      return Failure(kind, path, system_text(error) + more);
    }
  }
  return Failure(FailureKind::PathFileAccessError, path, system_text(error) + more);
}

[[noreturn]] void fail(DWORD error, const std::string& path) { throw failure(error, path); }

[[noreturn]] void fail_not_regular(const std::string& path) {
  throw Failure(FailureKind::PathFileAccessError, path, Reason::NotARegularFile);
}

}  // namespace

std::span<const int> system_calls::known_errors() { return known_error_numbers; }
// A device's input/output error: real, and named by no mapping.
int system_calls::unknown_error() { return ERROR_IO_DEVICE; }

namespace {

// The file's own rights refuse a way of opening (an access control list, the read-only attribute,
// a write-protected disk): the next, weaker way may still be granted.
bool refused_by_rights(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// Another program's share mode or lock refuses a way of opening.
bool refused_by_holder(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool not_found(DWORD error) { return error == ERROR_FILE_NOT_FOUND; }

// Where a name stands nothing, or nothing that can be the file that was there before.
bool nothing_at_the_name(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Owns one handle; closing it is the only thing the destructor does.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(FileHandle&& other) noexcept : handle_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      if (is_open()) calls.CloseHandle(handle_);
      handle_ = other.release();
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (is_open()) calls.CloseHandle(handle_);
  }

  HANDLE get() const { return handle_; }
  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

HANDLE open_handle(const std::wstring& path, DWORD access, DWORD disposition) {
  return calls.CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether a folder stands at the name; what the system cannot answer counts as none.
bool is_directory(const std::wstring& path) {
  const DWORD attributes = calls.GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

struct Opened {
  FileHandle handle;
  bool writable = false;
  DWORD write_refusal = 0;  // why a file opened for reading only could not be opened for writing
  DWORD read_refusal = 0;   // why a file opened for writing only could not be opened for reading
  DWORD error = 0;          // why nothing could be opened; 0 when the handle is open
  bool directory = false;   // a directory stands at the name
};

// Reading and writing, else writing only, else reading only; reading the file's size and identity
// is allowed in each. Writing only is tried only where the file's own rights refused reading and
// writing: where another program's share mode refused them, a handle for writing only could not
// read the save, and the refusal of writing is the one to keep. A file with the read-only attribute
// is opened for reading straight away: Windows refuses to write it to everyone, administrators
// too, and Wine run by root would not.
Opened open_sequence(const std::wstring& path, bool may_write_only = true) {
  Opened opened;
  // The attributes only tell a directory and the read-only attribute in advance; where they
  // cannot be had (nothing at the name, a device, a pipe), the opening finds out what stands there.
  const DWORD attributes = calls.GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    opened.directory = true;
    return opened;
  }
  const bool read_only =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  const auto opened_as = [&](DWORD access) {
    const HANDLE handle = open_handle(path, access, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
      opened.error = GetLastError();
      return false;
    }
    opened.handle = FileHandle(handle);
    opened.error = 0;
    return true;
  };
  const auto refused = [](DWORD error) {
    return refused_by_rights(error) || refused_by_holder(error);
  };

  if (read_only) {
    opened.write_refusal = ERROR_ACCESS_DENIED;
  } else {
    if (opened_as(GENERIC_READ | GENERIC_WRITE)) {
      opened.writable = true;
      return opened;
    }
    if (!refused(opened.error)) return opened;
    opened.write_refusal = opened.error;
    if (may_write_only && refused_by_rights(opened.error)) {
      const DWORD read_refusal = opened.error;
      if (opened_as(GENERIC_WRITE | FILE_READ_ATTRIBUTES)) {
        opened.writable = true;
        opened.write_refusal = 0;
        opened.read_refusal = read_refusal;
        return opened;
      }
      if (!refused(opened.error)) return opened;
      if (refused_by_holder(opened.error)) opened.write_refusal = opened.error;
    }
  }
  opened_as(GENERIC_READ);
  return opened;
}

}  // namespace

// Windows finds a slot file whatever the letter case of its name: there is nothing to keep.
struct SaveFolder::Listing {};

struct SlotFile::Handle {
  FileHandle file;
  std::string path;
  bool writable = false;
  DWORD write_refusal = 0;
  DWORD read_refusal = 0;  // not 0 for a file opened for writing only
  FileIdentity identity;
  WrittenWord written;
};

namespace {

// The slot file's name with its own part as the folder stores it: the file system finds
// civil0.sve at CIVIL0.SVE, and the folder's entry says which it is. The save directory's part
// stays as typed; where the entry cannot be had, the name is shown as it was built.
std::string stored_name(const std::string& path) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = calls.FindFirstFileW(utf16_of(path).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return path;
  calls.FindClose(search);
  const std::string own = utf8_of(entry.cFileName);
  const std::size_t own_at = path.size() - own.size();
  if (own.size() > path.size() || !is_slot_file_name(own, path[own_at + 5] - '0')) return path;
  return path.substr(0, own_at) + own;
}

// The one place where an open file is accepted: anything but a file on a disk (a device such as
// NUL or COM1, a pipe, a directory) is refused before a byte of it is read or written.
SlotFile::HandlePointer accept(Opened opened, const std::string& path) {
  const DWORD type = calls.GetFileType(opened.handle.get());
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) fail(GetLastError(), path);
  if (type != FILE_TYPE_DISK) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!calls.GetFileInformationByHandle(opened.handle.get(), &info)) fail(GetLastError(), path);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return nullptr;
  const auto creation = (static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
                        info.ftCreationTime.dwLowDateTime;
  // The 128-bit file ID where the volume keeps one (ReFS numbers files past 64 bits), else the
  // file index. Either number can come back for a file created later; the creation time tells the
  // two apart.
  FileIdentity identity{
      info.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
      {creation, 0}};
  FILE_ID_INFO id{};
  if (calls.GetFileInformationByHandleEx(opened.handle.get(), FileIdInfo, &id, sizeof id)) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, id.FileId.Identifier, sizeof low);
    std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
    identity = {id.VolumeSerialNumber, low, {creation, high}};
  } else if (const DWORD error = GetLastError(); error != ERROR_INVALID_PARAMETER &&
                                                 error != ERROR_NOT_SUPPORTED &&
                                                 error != ERROR_INVALID_FUNCTION) {
    fail(error, path);
  }
  auto handle = SlotFile::HandlePointer(new SlotFile::Handle);
  handle->file = std::move(opened.handle);
  handle->path = stored_name(path);
  handle->writable = opened.writable;
  handle->write_refusal = opened.write_refusal;
  handle->read_refusal = opened.read_refusal;
  handle->identity = identity;
  return handle;
}

}  // namespace

void SaveFolder::FreeListing::operator()(Listing* listing) const { delete listing; }
void SlotFile::FreeHandle::operator()(Handle* handle) const { delete handle; }

const std::string& SlotFile::path() const { return handle_->path; }
FileIdentity SlotFile::identity() const { return handle_->identity; }

SlotFile SlotFile::open(SaveFolder& folder, int slot) {
  std::string path = slot_file_name(folder.save_directory(), slot);
  const std::wstring wide_path = utf16_of(path);
  Opened opened = open_sequence(wide_path);
  if (not_found(opened.error)) {
    // Never truncating: CREATE_NEW makes the file only where none is.
    const HANDLE created = open_handle(wide_path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (created != INVALID_HANDLE_VALUE) {
      opened = Opened{FileHandle(created), true, 0, 0, 0, false};
    } else if (const DWORD error = GetLastError(); error == ERROR_FILE_EXISTS) {
      opened = open_sequence(wide_path);  // created meanwhile: open it like any existing file
    } else {
      throw failure(error, path, true);  // nothing exists to fall back to
    }
  }
  if (opened.directory) fail_not_regular(path);
  if (opened.error != 0) fail(opened.error, path);
  auto handle = accept(std::move(opened), path);
  if (!handle) fail_not_regular(path);
  return SlotFile(std::move(handle));
}

std::optional<SlotFile> SlotFile::open_existing(SaveFolder& folder, int slot) {
  std::string path = slot_file_name(folder.save_directory(), slot);
  Opened opened = open_sequence(utf16_of(path));
  if (opened.directory || nothing_at_the_name(opened.error)) return std::nullopt;
  if (opened.error != 0) fail(opened.error, path);
  auto handle = accept(std::move(opened), path);
  if (!handle) return std::nullopt;
  return SlotFile(std::move(handle));
}

std::optional<SlotFile> SlotFile::open_for_editing(SaveFolder& folder, int slot) {
  std::string path = slot_file_name(folder.save_directory(), slot);
  Opened opened = open_sequence(utf16_of(path), false);
  if (not_found(opened.error)) return std::nullopt;
  if (opened.directory) fail_not_regular(path);
  if (opened.error != 0) fail(opened.error, path);
  auto handle = accept(std::move(opened), path);
  if (!handle) fail_not_regular(path);
  return SlotFile(std::move(handle));
}

std::optional<SlotFile> SlotFile::open_for_reading(SaveFolder& folder, int slot) {
  std::string path = slot_file_name(folder.save_directory(), slot);
  const std::wstring wide_path = utf16_of(path);
  Opened opened;
  const HANDLE handle = open_handle(wide_path, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (not_found(error)) return std::nullopt;
    // A folder refuses to be opened as a file.
    if (refused_by_rights(error) && is_directory(wide_path)) fail_not_regular(path);
    fail(error, path);
  }
  opened.handle = FileHandle(handle);
  opened.write_refusal = ERROR_ACCESS_DENIED;
  auto accepted = accept(std::move(opened), path);
  if (!accepted) fail_not_regular(path);
  return SlotFile(std::move(accepted));
}

namespace {

OVERLAPPED at_offset(std::int64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFF);
  where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return where;
}

// Reads what there is of `size` bytes at `offset` into `bytes`, zeros past the end; gives how many
// bytes the file had there, and why it had no more when the system refused the rest.
OpenFileCalls::Transfer read_at(HANDLE file, std::int64_t offset, unsigned char* bytes, int size) {
  std::memset(bytes, 0, static_cast<std::size_t>(size));
  int done = 0;
  while (done < size) {
    OVERLAPPED where = at_offset(offset + done);
    DWORD got = 0;
    if (!calls.ReadFile(file, bytes + done, static_cast<DWORD>(size - done), &got, &where)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;  // past the end: the rest reads as zero
      return {done, static_cast<int>(error)};
    }
    if (got == 0) break;
    done += static_cast<int>(got);
  }
  return {done, 0};
}

}  // namespace

int SlotFile::read_bytes(const Handle& file, std::int64_t offset, unsigned char* bytes, int size) {
  // A file that could be opened only for writing says why it could not be read; its handle is
  // never used for a read.
  if (file.read_refusal != 0) fail(file.read_refusal, file.path);
  const OpenFileCalls::Transfer read = read_at(file.file.get(), offset, bytes, size);
  if (read.error != 0) fail(static_cast<DWORD>(read.error), file.path);
  return read.done;
}

namespace {

// Writes `size` bytes at `offset`; gives how many went in before the system refused, and why.
OpenFileCalls::Transfer write_at(HANDLE file, std::int64_t offset, const unsigned char* bytes,
                                 int size) {
  int done = 0;
  while (done < size) {
    OVERLAPPED where = at_offset(offset + done);
    DWORD put = 0;
    if (!calls.WriteFile(file, bytes + done, static_cast<DWORD>(size - done), &put, &where)) {
      return {done, static_cast<int>(GetLastError())};
    }
    if (put == 0) return {done, ERROR_DISK_FULL};
    done += static_cast<int>(put);
  }
  return {done, 0};
}

// A console control event (Ctrl+Break, the console window closed, a log-off) is handled on a
// thread of its own, and the console's handler ends the program there. While a write is under
// way, the handler below stands first: it waits until the write, with its undo or flush, has
// finished and keeps any other from starting; then the console's handler ends the program.
std::mutex writing;
// Set by an end that waits for the write, before it waits: the write then says whether the edit
// was made, before it lets the end go on.
std::atomic<bool> end_is_waiting{false};

BOOL WINAPI wait_for_the_write(DWORD) {
  WritesHeld().keep();
  return FALSE;  // the next handler ends the program
}

// The write-back's calls on one open file, for the write and its undo (word_write.cpp).
class WindowsFileCalls final : public OpenFileCalls {
 public:
  explicit WindowsFileCalls(SlotFile::Handle& file) : file_(file) {}

  int write_refusal() const override {
    return file_.writable ? 0 : static_cast<int>(file_.write_refusal);
  }
  Transfer read_bytes_at(std::int64_t offset, unsigned char* bytes, int size) override {
    if (file_.read_refusal != 0) return {0, static_cast<int>(file_.read_refusal)};
    return read_at(file_.file.get(), offset, bytes, size);
  }
  Transfer write_bytes_at(std::int64_t offset, const unsigned char* bytes, int size) override {
    return write_at(file_.file.get(), offset, bytes, size);
  }
  int sync_to_disk() override {
    return calls.FlushFileBuffers(file_.file.get()) ? 0 : static_cast<int>(GetLastError());
  }
  // A refused flush is a failure on every volume.
  bool cannot_sync(int) const override { return false; }
  Length file_length() override {
    LARGE_INTEGER length{};
    if (!calls.GetFileSizeEx(file_.file.get(), &length)) {
      return {0, static_cast<int>(GetLastError())};
    }
    return {length.QuadPart, 0};
  }
  int cut_to(std::int64_t length) override {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    return calls.SetFileInformationByHandle(file_.file.get(), FileEndOfFileInfo, &end, sizeof end)
               ? 0
               : static_cast<int>(GetLastError());
  }
  // From the first byte written until the undo or the flush has finished.
  int hold_ends() override {
    lock_ = std::unique_lock<std::mutex>(writing);
    if (calls.SetConsoleCtrlHandler(wait_for_the_write, TRUE)) return 0;
    const auto error = static_cast<int>(GetLastError());
    lock_.unlock();
    return error;
  }
  bool end_waiting() override { return end_is_waiting.exchange(false); }
  // Every end from outside passes through the program's console control handler (the screens'
  // and the line commands' alike), which says the line itself.
  void say_now(std::string_view) override {}
  const std::string& file_name() const override { return file_.path; }
  void release_ends() override {
    if (!lock_.owns_lock()) return;
    // Let go first: a handler already waiting then ends the program right behind the write.
    lock_.unlock();
    calls.SetConsoleCtrlHandler(wait_for_the_write, FALSE);
  }
  int close_file() override {
    const HANDLE handle = file_.file.release();
    if (handle == INVALID_HANDLE_VALUE || calls.CloseHandle(handle)) return 0;
    return static_cast<int>(GetLastError());
  }

  Failure read_failure(int error) const override {
    return failure(static_cast<DWORD>(error), file_.path);
  }
  Failure write_failure(int error, const std::string& more) const override {
    return failure(static_cast<DWORD>(error), file_.path, false, more);
  }

 private:
  SlotFile::Handle& file_;
  std::unique_lock<std::mutex> lock_;
};

}  // namespace

WritesHeld::WritesHeld() : lock_(writing, std::defer_lock) {
  end_is_waiting = true;
  lock_.lock();
}

FileState SlotFile::state() const {
  const HANDLE file = handle_->file.get();
  LARGE_INTEGER size{};
  FILE_BASIC_INFO times{};
  if (!calls.GetFileSizeEx(file, &size) ||
      !calls.GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times)) {
    fail(GetLastError(), handle_->path);
  }
  return {size.QuadPart, {times.LastWriteTime.QuadPart, 0}, {times.ChangeTime.QuadPart, 0}};
}

void SlotFile::check_writable() const {
  if (!handle_->writable) fail(handle_->write_refusal, handle_->path);
}

// Every open shares reading and writing but not deletion: while the file is open, no program can
// delete it, rename it or rename another over its name, so the name holds it.
bool SlotFile::name_holds_this_file() const { return true; }

void SlotFile::write_word(std::int64_t offset, std::int16_t value) {
  WindowsFileCalls file(*handle_);
  write_word_into(file, handle_->written, offset, value);
}

void SlotFile::close() {
  WindowsFileCalls file(*handle_);
  close_after_write(file, handle_->written);
}

bool names_existing_folder(const std::string& path) {
  prepare_file_access();  // a drive without its disk then answers rather than opening a dialog
  return is_directory(utf16_of(path));
}

void prepare_file_access() {
  // A drive without its disk (A:, a card reader) answers with an error rather than a dialog box
  // that waits behind the full-screen program.
  calls.SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace varnhol
