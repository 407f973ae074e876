// One open slot file, for the length of one access, on any platform. Opening never truncates: a
// missing slot file is created empty, and a file that cannot be opened for reading and writing is
// opened for writing only, then for reading only, so a read-only save is read normally and refused
// only when written. Only a regular file is ever read or written. Every refusal throws Failure
// naming the slot file and, where the system gives one, its reason.
//
// The platform's part lives in one file per platform (slot_file_posix.cpp, ...); this header is all
// the rest of the program sees of it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varnhol {

// The save directory followed directly by "CIVIL", the slot's digit and ".SVE".
std::string slot_file_name(const std::string& save_directory, int slot);

// Whether `name` is that own name of the slot with digit `digit`, "CIVIL", the digit and ".SVE",
// in any ASCII letter case, as the game's file system matched it.
bool is_slot_file_name(std::string_view name, int digit);

// Which file an open slot file is, whatever name reached it: the device and inode number on POSIX,
// the volume serial number and file index on Windows. A file system hands a freed number to the
// next file it creates, so `birth` tells a file from one created later at the same volume and
// index: on POSIX the birth time (seconds, nanoseconds) where the file system keeps one, else the
// inode generation ({0, generation}), else zeros. Two opens reached the same file exactly when
// their identities are equal.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::array<std::uint64_t, 2> birth{};
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What changes when another program writes a file or only its attributes: the length, and the
// modification and change times as the system gives them, whole (POSIX st_mtim and st_ctim as
// {seconds, nanoseconds}; on Windows the last-write and change times in 100 ns units, in the first
// of each pair). The change time moves with every change of the file, its mode, owner, links or
// extended attributes too, and no user program can set it back: a backup restored in place with
// its old modification time still shows.
struct FileState {
  std::int64_t size = 0;
  std::array<std::int64_t, 2> modified{};
  std::array<std::int64_t, 2> changed{};
  friend bool operator==(const FileState&, const FileState&) = default;
};

// The save directory as one screen sees it. Every access of a screen goes through the same
// SaveFolder, so whatever the platform has to learn about the folder to find a slot file (on POSIX,
// the listing for a name that differs from CIVILn.SVE only in letter case) it learns at most once
// per screen, and only when a slot file is not found under its exact name.
class SaveFolder {
 public:
  explicit SaveFolder(std::string save_directory);
  SaveFolder(SaveFolder&& other) noexcept;
  SaveFolder& operator=(SaveFolder&& other) noexcept;
  SaveFolder(const SaveFolder&) = delete;
  SaveFolder& operator=(const SaveFolder&) = delete;
  ~SaveFolder();

  const std::string& save_directory() const { return save_directory_; }

  // What the platform keeps of the folder; defined, and freed, by the platform's file.
  struct Listing;
  struct FreeListing {
    void operator()(Listing* listing) const;
  };
  using ListingPointer = std::unique_ptr<Listing, FreeListing>;

 private:
  friend class SlotFile;

  std::string save_directory_;
  ListingPointer listing_;
};

class SlotFile {
 public:
  // Opens the slot file of `slot`: the open sequence above, creating a missing file empty. Where
  // CIVILn.SVE is missing but the folder holds a name that matches it ignoring ASCII case
  // (civil0.sve), that file is opened instead of creating one.
  static SlotFile open(SaveFolder& folder, int slot);
  // The same without creating anything, for the write-back: nothing when no file stands at the
  // name, or something that is not a regular file does. Other refusals throw as open does.
  static std::optional<SlotFile> open_existing(SaveFolder& folder, int slot);
  // For reads that must change nothing, not even by opening: the file is opened for reading only
  // and never created. Nothing when no file stands at the name (nor one that matches it ignoring
  // case); anything there that is not a regular file, and every other refusal, throws as open
  // does. A file opened so refuses every write.
  static std::optional<SlotFile> open_for_reading(SaveFolder& folder, int slot);
  // For a one-line edit, which reads and writes through one open: for reading and writing, or for
  // reading only where that is refused (the file then refuses every write with the first
  // refusal), never for writing only, never created. Nothing when no file stands at the name (nor
  // one that matches it ignoring case); anything else refuses as open_for_reading does.
  static std::optional<SlotFile> open_for_editing(SaveFolder& folder, int slot);

  SlotFile(SlotFile&& other) noexcept;
  SlotFile& operator=(SlotFile&& other) noexcept;
  SlotFile(const SlotFile&) = delete;
  SlotFile& operator=(const SlotFile&) = delete;
  ~SlotFile();  // closes the file, reporting nothing

  // The name the file was opened by (the matched name, where the letter case differed).
  const std::string& path() const;
  FileIdentity identity() const;
  // The file's state now, as the system tells it; a refusal throws as a read does.
  FileState state() const;
  // Throws the refusal that a write would meet, where the file was opened for reading only.
  void check_writable() const;
  // Whether the name the file was opened by (following links as the open did) still reaches this
  // file, and not another or none: asked after a write, while the file is still open, so that its
  // number can have gone to no other file. Where the system cannot tell, throws Failure saying
  // the edit was made.
  bool name_holds_this_file() const;

  // Bytes at or beyond the end of the file read as zero.
  std::int16_t read_word(std::int64_t offset) const;
  // The text-field rule: bytes up to the first zero byte, at most `size` of them.
  std::string read_text(std::int64_t offset, int size) const;

  // Writes the word in place, low byte first, and forces it to the disk. A shorter file grows with
  // zero bytes up to the word; no other byte changes. The word goes in whole or not at all: when a
  // write comes back short or fails, or its sync fails, the old bytes are put back where the file
  // still holds the written ones and a growth the write made is cut back to the old length while
  // the file still ends where the write left it; then the failure is thrown. Where the old value
  // could not be put back, the failure's reason says so and names the offset. Signals that would
  // end the program wait until the write, or its undo, has finished.
  void write_word(std::int64_t offset, std::int16_t value);
  // Closes the file, reporting a failure; after a write this is part of the write, unless the
  // word was already on the disk.
  void close();

  // What the platform holds for one open file; defined, and freed, by the platform's file.
  struct Handle;
  struct FreeHandle {
    void operator()(Handle* handle) const;
  };
  using HandlePointer = std::unique_ptr<Handle, FreeHandle>;

  // The platform's one read: what there is of `size` bytes at `offset` into `bytes`, zeros past
  // the end; gives how many bytes the file had there. A refusal throws as open does.
  static int read_bytes(const Handle& file, std::int64_t offset, unsigned char* bytes, int size);

 private:
  explicit SlotFile(HandlePointer handle);

  HandlePointer handle_;
};

// Whether `path` names a folder that exists now, a link to one included. What the system cannot
// answer counts as no folder: the text is then used as it was typed, and the first access to a
// slot file reports whatever stands in its way. Called once, for the save directory.
bool names_existing_folder(const std::string& path);

// Whether a slot file is found with `save_directory` as the start of its name: a file, or anything
// else, at one of the four names or at one that matches it ignoring case. Opens for reading only
// and creates nothing. False only where the system answers, for each of the four, that nothing is
// there (the folder is missing, a part of the path is no folder); any other answer counts as found,
// and the access that follows reports it.
bool finds_slot_file(const std::string& save_directory);

// Called at start, before the first access (again, it changes nothing). On POSIX a write past a
// file-size limit then comes back as an error that the write can undo, instead of ending the
// program with a signal; a SIGXFSZ handler already installed is left as it is.
void prepare_file_access();

}  // namespace varnhol
