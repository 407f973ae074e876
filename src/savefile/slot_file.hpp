// One open slot file, for the length of one access. Opening never truncates: a missing slot file
// is created empty, and a file that cannot be opened for reading and writing is opened for writing
// only, then for reading only, so a read-only save is read normally and refused only when written.
// Every refusal throws Failure naming the slot file.
#pragma once

#include <cstdint>
#include <string>

namespace varnhol {

// The save directory followed directly by "CIVIL", the slot's digit and ".SVE".
std::string slot_file_name(const std::string& save_directory, int slot);

// Owns one file descriptor; closing it is the only thing the destructor does.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  int release();

 private:
  int fd_ = -1;
};

// Which file an open slot file is: on POSIX its device and inode, on Windows its volume's serial
// number and its file index. A file put at the same name later has another identity.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class SlotFile {
 public:
  // Opens the slot file of `slot`. Where CIVILn.SVE is missing but the directory holds a name that
  // matches it ignoring ASCII case (civil0.sve), that file is opened instead of creating one.
  static SlotFile open(const std::string& save_directory, int slot);
  // Opens the slot file of `slot` for a write-back: it is never created, and it must be the file
  // `expected` names, else "Path/File access error" (the file was replaced or removed while it was
  // being edited).
  static SlotFile open_same(const std::string& save_directory, int slot,
                            const FileIdentity& expected);

  FileIdentity identity() const;

  // Bytes at or beyond the end of the file read as zero.
  std::int16_t read_word(std::int64_t offset) const;
  // The text-field rule: bytes up to the first zero byte, at most `size` of them.
  std::string read_text(std::int64_t offset, int size) const;

  // Writes the word in place, low byte first, and forces it to the disk. A shorter file grows
  // with zero bytes up to the word; no other byte changes.
  void write_word(std::int64_t offset, std::int16_t value);
  // Closes the file, reporting a failure; after a write this is part of the write.
  void close();

  const std::string& path() const { return path_; }

 private:
  SlotFile(FileDescriptor fd, std::string path, bool writable)
      : fd_(std::move(fd)), path_(std::move(path)), writable_(writable) {}

  void read_bytes(std::int64_t offset, unsigned char* bytes, int size) const;

  FileDescriptor fd_;
  std::string path_;
  bool writable_;
};

}  // namespace varnhol
