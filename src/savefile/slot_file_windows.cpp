// Slot files on Windows, through CreateFileW. Names are UTF-8 inside the program and UTF-16 here.
// The file system matches names without regard to case, so civil0.sve is CIVIL0.SVE by itself.
//
// Every open shares reading and writing with other programs, so that DOSBox or the game holding a
// save open does not keep Varnhol from it; a program that holds the file without sharing it gives
// a sharing violation, which is "Permission denied", as under DOS.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "savefile/slot_file.hpp"
#include "shell/failure.hpp"

namespace varnhol {

namespace {

enum class Operation { Open, Write };

struct ErrorMapping {
  DWORD error;
  FailureKind kind;
};

// What the system's refusals mean to the user. An error not listed is a "Path/File access error"
// carrying the system's own text.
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

constexpr const char* not_regular = "not a regular file";
constexpr const char* replaced = "the file was replaced or removed while it was being edited";

std::wstring utf16_of(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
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
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                          size, nullptr, nullptr);
  }
  return bytes;
}

// The system's own words for an error, without the line break it ends them with.
std::string system_text(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ' ||
                            words.back() == L'.')) {
    words.pop_back();
  }
  return words.empty() ? "error " + std::to_string(error) : utf8_of(words);
}

[[noreturn]] void fail(DWORD error, const std::string& path) {
  for (const auto& mapping : error_mappings) {
    if (mapping.error == error) throw Failure(mapping.kind, path);
  }
  throw Failure(FailureKind::PathFileAccessError, path, system_text(error));
}

bool refused_for_access(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

HANDLE open_handle(const std::wstring& path, DWORD access, DWORD disposition) {
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool is_directory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Opening a directory as a file is refused for access; that refusal means it is no file at all.
[[noreturn]] void fail_open(DWORD error, const std::wstring& wide_path, const std::string& path) {
  if (refused_for_access(error) && is_directory(wide_path)) {
    throw Failure(FailureKind::PathFileAccessError, path, not_regular);
  }
  fail(error, path);
}

struct Opened {
  HANDLE handle;
  bool writable;
};

// Reading and writing first; a refusal for access falls back to writing only, then to reading
// only. Reading the file's size and identity is allowed in every case.
Opened open_existing(const std::wstring& wide_path, const std::string& path, bool create) {
  // Windows refuses to write a file with the read-only attribute to everyone, administrators
  // too; it is opened for reading straight away, so that Wine run by root behaves the same.
  const DWORD attributes = ::GetFileAttributesW(wide_path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const HANDLE handle = open_handle(wide_path, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) fail_open(::GetLastError(), wide_path, path);
    return {handle, false};
  }
  HANDLE handle = open_handle(wide_path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE && create && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
    handle = open_handle(wide_path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
      // Created meanwhile: open it like any existing file.
      handle = open_handle(wide_path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    } else if (handle == INVALID_HANDLE_VALUE) {
      fail(::GetLastError(), path);  // nothing exists to fall back to
    }
  }
  if (handle != INVALID_HANDLE_VALUE) return {handle, true};
  DWORD error = ::GetLastError();
  if (!refused_for_access(error)) fail_open(error, wide_path, path);
  handle = open_handle(wide_path, GENERIC_WRITE | FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  if (handle != INVALID_HANDLE_VALUE) return {handle, true};
  error = ::GetLastError();
  if (!refused_for_access(error)) fail_open(error, wide_path, path);
  handle = open_handle(wide_path, GENERIC_READ, OPEN_EXISTING);
  if (handle != INVALID_HANDLE_VALUE) return {handle, false};
  fail_open(::GetLastError(), wide_path, path);
}

FileIdentity identity_of(HANDLE handle, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) fail(::GetLastError(), path);
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Slot files are files on a disk: a device (NUL, CON, COM1) or a pipe is refused before a byte is
// read or written.
void check_regular(HANDLE handle, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(handle);
    throw Failure(FailureKind::PathFileAccessError, path, not_regular);
  }
}

HANDLE handle_of(const FileDescriptor& fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd.get()));
}

// The C runtime's descriptor takes over the handle, so that closing is one call either way.
FileDescriptor descriptor_of(HANDLE handle, const std::string& path) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    fail(error == ERROR_SUCCESS ? ERROR_TOO_MANY_OPEN_FILES : error, path);
  }
  return FileDescriptor(fd);
}

OVERLAPPED at_offset(std::int64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFF);
  where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return where;
}

// Bytes written at `offset`: all of them, or how many went in before the system refused.
struct Put {
  DWORD done;
  DWORD error;  // ERROR_SUCCESS when all went in
};

Put put_bytes(HANDLE handle, std::int64_t offset, const unsigned char* bytes, DWORD size) {
  DWORD done = 0;
  while (done < size) {
    OVERLAPPED where = at_offset(offset + done);
    DWORD put = 0;
    if (!::WriteFile(handle, bytes + done, size - done, &put, &where)) {
      return {done, ::GetLastError()};
    }
    if (put == 0) return {done, ERROR_DISK_FULL};
    done += put;
  }
  return {done, ERROR_SUCCESS};
}

}  // namespace

std::string slot_file_name(const std::string& save_directory, int slot) {
  return save_directory + "CIVIL" + static_cast<char>('0' + slot) + ".SVE";
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::_close(fd_);
}

int FileDescriptor::release() { return std::exchange(fd_, -1); }

SlotFile SlotFile::open(const std::string& save_directory, int slot) {
  std::string path = slot_file_name(save_directory, slot);
  const std::wstring wide_path = utf16_of(path);
  const Opened opened = open_existing(wide_path, path, true);
  check_regular(opened.handle, path);
  return SlotFile(descriptor_of(opened.handle, path), std::move(path), opened.writable);
}

SlotFile SlotFile::open_same(const std::string& save_directory, int slot,
                             const FileIdentity& expected) {
  std::string path = slot_file_name(save_directory, slot);
  const std::wstring wide_path = utf16_of(path);
  Opened opened{};
  try {
    opened = open_existing(wide_path, path, false);
  } catch (const Failure& failure) {
    if (failure.kind() != FailureKind::PathNotFound) throw;
    throw Failure(FailureKind::PathFileAccessError, path, replaced);
  }
  check_regular(opened.handle, path);
  SlotFile file(descriptor_of(opened.handle, path), std::move(path), opened.writable);
  if (file.identity() != expected) {
    throw Failure(FailureKind::PathFileAccessError, file.path(), replaced);
  }
  return file;
}

FileIdentity SlotFile::identity() const { return identity_of(handle_of(fd_), path_); }

void SlotFile::read_bytes(std::int64_t offset, unsigned char* bytes, int size) const {
  std::memset(bytes, 0, static_cast<std::size_t>(size));
  const HANDLE handle = handle_of(fd_);
  int done = 0;
  while (done < size) {
    OVERLAPPED where = at_offset(offset + done);
    DWORD got = 0;
    if (!::ReadFile(handle, bytes + done, static_cast<DWORD>(size - done), &got, &where)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;  // past the end: the rest reads as zero
      fail(error, path_);
    }
    if (got == 0) break;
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

// The word goes in whole or not at all: when the system takes only part of it, or refuses it,
// the bytes that went in get their old values back and a file that grew is cut to its old length.
void SlotFile::write_word(std::int64_t offset, std::int16_t value) {
  if (!writable_) fail(ERROR_ACCESS_DENIED, path_);
  const HANDLE handle = handle_of(fd_);
  LARGE_INTEGER old_length{};
  if (!::GetFileSizeEx(handle, &old_length)) fail(::GetLastError(), path_);
  unsigned char old_bytes[2] = {0, 0};
  OVERLAPPED where = at_offset(offset);
  DWORD got = 0;
  // A file opened for writing only cannot be read: its old bytes are then unknown, and only its
  // length can be put back.
  const bool old_known = ::ReadFile(handle, old_bytes, 2, &got, &where) != 0 ||
                         ::GetLastError() == ERROR_HANDLE_EOF;

  const auto word = static_cast<std::uint16_t>(value);
  const unsigned char bytes[2] = {static_cast<unsigned char>(word & 0xFF),
                                  static_cast<unsigned char>(word >> 8)};
  const Put put = put_bytes(handle, offset, bytes, 2);
  if (put.error != ERROR_SUCCESS) {
    if (old_known && put.done > 0) {
      const auto inside = static_cast<DWORD>(
          std::max<std::int64_t>(0, std::min<std::int64_t>(put.done, old_length.QuadPart - offset)));
      put_bytes(handle, offset, old_bytes, inside);
    }
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile = old_length;
    ::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end);
    fail(put.error, path_);
  }
  if (!::FlushFileBuffers(handle)) fail(::GetLastError(), path_);
}

void SlotFile::close() {
  const int fd = fd_.release();
  if (fd >= 0 && ::_close(fd) != 0) fail(::GetLastError(), path_);
}

}  // namespace varnhol
