// The write of one word into an open slot file, its undo and the close after it, written once for
// every platform over the few things a platform does to an open file. Each platform's file
// (slot_file_posix.cpp, ...) gives these through its own table of system calls and words its own
// errors; what is done with them, and in which order, is decided here alone, so that the tests of
// one platform prove the write-back of every other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tables/failure.hpp"

namespace varnhol {

// What a platform does to one open slot file. Every error is the platform's own number (errno on
// POSIX, a Win32 error code on Windows), 0 for none; only the platform words it.
class OpenFileCalls {
 public:
  struct Transfer {
    int done = 0;   // bytes read or written
    int error = 0;  // why the rest was not; 0 for a read that reached the end of the file
  };
  struct Length {
    std::int64_t length = 0;
    int error = 0;
  };

  // Why the file cannot be written (opened for reading only); 0 when it can.
  virtual int write_refusal() const = 0;
  // What there is of `size` bytes at `offset` into `bytes`, zeros past the end of the file.
  virtual Transfer read_bytes_at(std::int64_t offset, unsigned char* bytes, int size) = 0;
  // All `size` bytes at `offset`, or those that went in before the system refused the rest; a
  // write that makes no progress answers the platform's full disk.
  virtual Transfer write_bytes_at(std::int64_t offset, const unsigned char* bytes, int size) = 0;
  // 0 once what was written is on the disk, else the error.
  virtual int sync_to_disk() = 0;
  // Whether the sync's `error` says the file system cannot sync at all: no failure of the write,
  // though it then leaves the word not sure to be on the disk.
  virtual bool cannot_sync(int error) const = 0;
  virtual Length file_length() = 0;
  // Cuts the file back to `length` bytes: 0, or the error.
  virtual int cut_to(std::int64_t length) = 0;
  // Holds back every end of the program the platform can hold (its deadly signals, its console's
  // control events) until release_ends: 0, or why they cannot be held.
  virtual int hold_ends() = 0;
  virtual void release_ends() = 0;
  // Whether an end of the program from outside waits for the release (a deadly signal pending, a
  // console event waiting): the write then says whether the edit was made before it releases.
  virtual bool end_waiting() = 0;
  // Writes `line` to standard error at once, for an end that does not say it itself.
  virtual void say_now(std::string_view line) = 0;
  // The slot file's name, as the line names it.
  virtual const std::string& file_name() const = 0;
  // Closes the file: 0 once it is closed without a report of an error, else the error.
  virtual int close_file() = 0;

  // In the platform's words, naming the file: a refusal met before anything was written (its
  // length, its old bytes, the hold), and a refusal of the write, `more` after the system's words.
  virtual Failure read_failure(int error) const = 0;
  virtual Failure write_failure(int error, const std::string& more = {}) const = 0;

 protected:
  OpenFileCalls() = default;
  OpenFileCalls(const OpenFileCalls&) = default;
  OpenFileCalls& operator=(const OpenFileCalls&) = default;
  ~OpenFileCalls() = default;
};

// What the close of a file must know of the word written into it.
struct WrittenWord {
  std::int64_t offset = -1;  // where a word was written, once one was
  bool synced = false;       // the word is surely on the disk
};

// Writes `value` at `offset`, low byte first, and syncs it; a shorter file grows with zero bytes up
// to the word. The word goes in whole or not at all: when the write comes back short or fails, or
// its sync fails, only what the write changed is undone (the old bytes where the file still holds
// the written ones, the growth while the file still ends where the write left it), and the failure
// is thrown; it says where the old value could not be put back, or was put back but not synced.
// The ends of the program are held from before the first byte until the write or its undo is
// done; an end that waited meanwhile is told, before the release, whether the edit was made
// (last_words.hpp), and told at once on standard error where it does not say it itself.
void write_word_into(OpenFileCalls& file, WrittenWord& written, std::int64_t offset,
                     std::int16_t value);

// Closes the file. A refused close after a synced word is no failure; after a word no sync made
// sure of, the failure says its old value could not be put back.
void close_after_write(OpenFileCalls& file, const WrittenWord& written);

}  // namespace varnhol
