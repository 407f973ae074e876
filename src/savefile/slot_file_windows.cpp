// Slot file access on Windows: CreateFileW, ReadFile and WriteFile at OVERLAPPED offsets,
// FlushFileBuffers, GetFileInformationByHandle. Names are UTF-8 inside the program and UTF-16
// here. The file system matches names without regard to case, so civil0.sve is CIVIL0.SVE by
// itself and the folder never needs listing.
//
// Every open shares reading and writing with other programs, so that DOSBox or the game holding a
// save open does not keep Varnhol from it; a program that holds the file without sharing it gives
// a sharing violation, which is "Permission denied", as under DOS.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "savefile/slot_file.hpp"
#include "tables/failure.hpp"

namespace varnhol {

namespace {

struct ErrorMapping {
  DWORD error;
  FailureKind kind;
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
    ErrorMapping{ERROR_DISK_FULL, FailureKind::DiskFull},
    ErrorMapping{ERROR_HANDLE_DISK_FULL, FailureKind::DiskFull},
};

std::wstring utf16_of(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          size);
  }
  return wide;
}

std::string utf8_of(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
  if (size > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                          size, nullptr, nullptr);
  }
  return bytes;
}

// The system's own words for an error, without the full stop and line break it ends them with.
std::string system_text(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                            words.back() == L' ' || words.back() == L'.')) {
    words.pop_back();
  }
  return words.empty() ? "error " + std::to_string(error) : utf8_of(words);
}

[[noreturn]] void fail(DWORD error, const std::string& path) {
  for (const auto& mapping : error_mappings) {
    if (mapping.error == error) {
      throw Failure(mapping.kind, path, system_text(error));
    }
  }
  throw Failure(FailureKind::PathFileAccessError, path, system_text(error));
}

[[noreturn]] void fail_not_regular(const std::string& path) {
  throw Failure(FailureKind::PathFileAccessError, path, Reason::NotARegularFile);
}

// Refusals after which the next, weaker way of opening is tried. A program that holds the save
// sharing only reading refuses the ways that write, and the save is still read.
bool refused_for_access(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
         error == ERROR_SHARING_VIOLATION;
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
      if (is_open()) ::CloseHandle(handle_);
      handle_ = other.release();
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (is_open()) ::CloseHandle(handle_);
  }

  HANDLE get() const { return handle_; }
  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

HANDLE open_handle(const std::wstring& path, DWORD access, DWORD disposition) {
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool is_directory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_read_only_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

struct Opened {
  FileHandle handle;
  bool writable = false;
  DWORD write_refusal = 0;  // why a file opened for reading only could not be opened for writing
  DWORD error = 0;          // why nothing could be opened; 0 when the handle is open
  bool directory = false;   // a directory stands at the name
};

// Reading and writing, else writing only, else reading only. Reading the file's size and identity
// is allowed in each. A file with the read-only attribute is opened for reading straight away:
// Windows refuses to write it to everyone, administrators too, and Wine run by root would not.
Opened open_sequence(const std::wstring& path) {
  Opened opened;
  const bool read_only = is_read_only_file(path);
  if (read_only) opened.error = ERROR_ACCESS_DENIED;
  constexpr std::array<DWORD, 3> accesses{GENERIC_READ | GENERIC_WRITE,
                                          GENERIC_WRITE | FILE_READ_ATTRIBUTES, GENERIC_READ};
  for (const DWORD access : accesses) {
    const bool writes = (access & GENERIC_WRITE) != 0;
    if (read_only && writes) continue;
    const HANDLE handle = open_handle(path, access, OPEN_EXISTING);
    if (handle != INVALID_HANDLE_VALUE) {
      opened.handle = FileHandle(handle);
      opened.writable = writes;
      opened.write_refusal = writes ? 0 : opened.error;
      opened.error = 0;
      return opened;
    }
    opened.error = ::GetLastError();
    if (!refused_for_access(opened.error)) break;
  }
  // A directory cannot be opened as a file at all: every way is refused for access.
  opened.directory = refused_for_access(opened.error) && is_directory(path);
  return opened;
}

OVERLAPPED at_offset(std::int64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFF);
  where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return where;
}

}  // namespace

// Windows finds a slot file whatever the letter case of its name: there is nothing to keep.
struct SaveFolder::Listing {};

struct SlotFile::Handle {
  FileHandle file;
  std::string path;
  bool writable = false;
  DWORD write_refusal = 0;
  FileIdentity identity;
};

namespace {

// The one place where an open file is accepted: anything but a file on a disk (a device such as
// NUL or COM1, a pipe, a directory) is refused before a byte of it is read or written.
std::unique_ptr<SlotFile::Handle> accept(Opened opened, std::string path) {
  if (opened.directory || ::GetFileType(opened.handle.get()) != FILE_TYPE_DISK) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(opened.handle.get(), &info)) fail(::GetLastError(), path);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return nullptr;
  auto handle = std::make_unique<SlotFile::Handle>();
  handle->file = std::move(opened.handle);
  handle->path = std::move(path);
  handle->writable = opened.writable;
  handle->write_refusal = opened.write_refusal;
  handle->identity = {info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return handle;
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
  const std::wstring wide_path = utf16_of(path);
  Opened opened = open_sequence(wide_path);
  if (not_found(opened.error)) {
    // Never truncating: CREATE_NEW makes the file only where none is.
    const HANDLE created = open_handle(wide_path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (created != INVALID_HANDLE_VALUE) {
      opened = Opened{FileHandle(created), true, 0, 0, false};
    } else if (::GetLastError() == ERROR_FILE_EXISTS) {
      opened = open_sequence(wide_path);  // created meanwhile: open it like any existing file
    } else {
      fail(::GetLastError(), path);  // nothing exists to fall back to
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

std::optional<SlotFile> SlotFile::open_for_reading(SaveFolder& folder, int slot) {
  std::string path = slot_file_name(folder.save_directory(), slot);
  const std::wstring wide_path = utf16_of(path);
  Opened opened;
  const HANDLE handle = open_handle(wide_path, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (not_found(error)) return std::nullopt;
    if (refused_for_access(error) && is_directory(wide_path)) fail_not_regular(path);
    fail(error, path);
  }
  opened.handle = FileHandle(handle);
  opened.write_refusal = ERROR_ACCESS_DENIED;
  auto accepted = accept(std::move(opened), path);
  if (!accepted) fail_not_regular(path);
  return SlotFile(std::move(accepted));
}

namespace {

// Reads what there is of `size` bytes at `offset` into `bytes`, zeros past the end; gives how many
// bytes the file had there.
int read_bytes(HANDLE file, const std::string& path, std::int64_t offset, unsigned char* bytes,
               int size) {
  std::memset(bytes, 0, static_cast<std::size_t>(size));
  int done = 0;
  while (done < size) {
    OVERLAPPED where = at_offset(offset + done);
    DWORD got = 0;
    if (!::ReadFile(file, bytes + done, static_cast<DWORD>(size - done), &got, &where)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;  // past the end: the rest reads as zero
      fail(error, path);
    }
    if (got == 0) break;
    done += static_cast<int>(got);
  }
  return done;
}

// Bytes written at `offset`: all of them, or how many went in before the system refused.
struct Put {
  DWORD done;
  DWORD error;  // 0 when all went in
};

Put put_bytes(HANDLE file, std::int64_t offset, const unsigned char* bytes, DWORD size) {
  DWORD done = 0;
  while (done < size) {
    OVERLAPPED where = at_offset(offset + done);
    DWORD put = 0;
    if (!::WriteFile(file, bytes + done, size - done, &put, &where))
      return {done, ::GetLastError()};
    if (put == 0) return {done, ERROR_DISK_FULL};
    done += put;
  }
  return {done, 0};
}

// Puts back what a failed write may have changed: the `kept` bytes that were there before, and the
// file's length before the write. This is the only place that shortens a file, and it only ever
// takes back the program's own growth.
void undo_write(HANDLE file, std::int64_t offset, const unsigned char* old_bytes, int kept,
                LARGE_INTEGER old_length) {
  if (kept > 0) put_bytes(file, offset, old_bytes, static_cast<DWORD>(kept));
  LARGE_INTEGER length{};
  if (::GetFileSizeEx(file, &length) && length.QuadPart > old_length.QuadPart) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile = old_length;
    ::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
  }
  ::FlushFileBuffers(file);
}

}  // namespace

std::int16_t SlotFile::read_word(std::int64_t offset) const {
  unsigned char bytes[2];
  read_bytes(handle_->file.get(), handle_->path, offset, bytes, 2);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

std::string SlotFile::read_text(std::int64_t offset, int size) const {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  read_bytes(handle_->file.get(), handle_->path, offset,
             reinterpret_cast<unsigned char*>(bytes.data()), size);
  bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
  return bytes;
}

void SlotFile::write_word(std::int64_t offset, std::int16_t value) {
  Handle& file = *handle_;
  if (!file.writable) fail(file.write_refusal, file.path);
  const HANDLE handle = file.file.get();
  LARGE_INTEGER old_length{};
  if (!::GetFileSizeEx(handle, &old_length)) fail(::GetLastError(), file.path);
  // A file opened for writing only cannot be read: its old bytes are then unknown, and only its
  // length can be put back.
  unsigned char old_bytes[2] = {0, 0};
  int kept = 0;
  {
    OVERLAPPED where = at_offset(offset);
    DWORD got = 0;
    if (::ReadFile(handle, old_bytes, 2, &got, &where)) kept = static_cast<int>(got);
  }

  const auto word = static_cast<std::uint16_t>(value);
  const unsigned char bytes[2] = {static_cast<unsigned char>(word & 0xFF),
                                  static_cast<unsigned char>(word >> 8)};
  const Put put = put_bytes(handle, offset, bytes, 2);
  if (put.error != 0) {
    // A full disk can stop the word half-way: nothing of it may stay.
    undo_write(handle, offset, old_bytes, kept, old_length);
    fail(put.error, file.path);
  }
  if (!::FlushFileBuffers(handle)) {
    const DWORD error = ::GetLastError();
    undo_write(handle, offset, old_bytes, kept, old_length);
    fail(error, file.path);
  }
}

void SlotFile::close() {
  const HANDLE handle = handle_->file.release();
  if (handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle)) {
    fail(::GetLastError(), handle_->path);
  }
}

bool names_existing_folder(const std::string& path) {
  prepare_file_access();  // a drive without its disk then answers rather than opening a dialog
  return is_directory(utf16_of(path));
}

void prepare_file_access() {
  // A drive without its disk (A:, a card reader) answers with an error rather than a dialog box
  // that waits behind the full-screen program.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace varnhol
