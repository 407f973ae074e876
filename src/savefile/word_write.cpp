#include "savefile/word_write.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "tables/last_words.hpp"

namespace varnhol {

namespace {

// One write of a word, as its undo needs it.
struct WordWrite {
  std::int64_t offset = 0;
  std::int64_t old_length = 0;               // the file's length before the write
  std::array<unsigned char, 2> old_bytes{};  // what the file held there (zeros past its end)
  int kept = 0;                              // how many of the word's bytes the file held
  std::array<unsigned char, 2> bytes{};      // the word written
  int done = 0;                              // how many of them went in
};

enum class Undo {
  Done,        // the file holds what it held before the write, as far as the write changed it
  NotSynced,   // so it does, but that could not be made sure of on the disk
  NotPutBack,  // the old value is not back
};

// Puts back what a failed write changed, and only that: the old bytes where the file still holds
// the ones written, and the growth the write made, cut back to the old length only while the file
// ends where the write left it; what another program wrote meanwhile stays. This is the only place
// that shortens a file.
Undo undo_write(OpenFileCalls& file, const WordWrite& write) {
  bool changed = false;
  int put_back_from = 0;  // the old bytes put back, [put_back_from, put_back_to)
  int put_back_to = 0;
  // Where the growth cannot be cut back after old bytes went back in (a file that ended inside
  // the word), the file would hold part of the old word and part of the new: the written bytes go
  // in again, so that it holds the whole new word, and the failure says the old is not back.
  const auto keep_the_new_word = [&] {
    if (put_back_to > put_back_from) {
      file.write_bytes_at(write.offset + put_back_from, write.bytes.data() + put_back_from,
                          put_back_to - put_back_from);
    }
    return Undo::NotPutBack;
  };
  const int own = std::min(write.kept, write.done);  // bytes written over the file's own
  if (own > 0) {
    std::array<unsigned char, 2> now{};
    const OpenFileCalls::Transfer present = file.read_bytes_at(write.offset, now.data(), own);
    if (present.error != 0) return Undo::NotPutBack;
    int first = 0;
    int last = present.done;  // what another program cut off holds nothing of the write any more
    while (first < last && now[first] != write.bytes[first]) ++first;
    while (last > first && now[last - 1] != write.bytes[last - 1]) --last;
    if (first < last) {
      // The old word in one write, then read back: a torn word must not pass for a mended one.
      // Where either fails, some of the old bytes may be in beside the new: the new go in again.
      const int size = last - first;
      put_back_from = first;
      put_back_to = last;
      if (file.write_bytes_at(write.offset + first, write.old_bytes.data() + first, size).done !=
          size) {
        return keep_the_new_word();
      }
      std::array<unsigned char, 2> check{};
      const OpenFileCalls::Transfer checked =
          file.read_bytes_at(write.offset + first, check.data(), size);
      if (checked.error != 0 || checked.done != size ||
          !std::equal(check.begin(), check.begin() + size, write.old_bytes.begin() + first)) {
        return keep_the_new_word();
      }
      changed = true;
    }
  }
  const std::int64_t end_written = write.offset + write.done;
  if (write.done > 0 && end_written > write.old_length) {
    const OpenFileCalls::Length length = file.file_length();
    if (length.error != 0) return keep_the_new_word();
    if (length.length == end_written) {
      if (file.cut_to(write.old_length) != 0) return keep_the_new_word();
      changed = true;
    } else if (length.length > write.old_length) {
      return keep_the_new_word();  // another program wrote past the growth, which must then stay
    }
  }
  if (!changed) return Undo::Done;
  const int error = file.sync_to_disk();
  return error == 0 || file.cannot_sync(error) ? Undo::Done : Undo::NotSynced;
}

// Lets the ends of the program go on every way out of the write.
class EndsHeld {
 public:
  explicit EndsHeld(OpenFileCalls& file) : file_(file) {
    if (const int error = file.hold_ends(); error != 0) throw file.read_failure(error);
  }
  EndsHeld(const EndsHeld&) = delete;
  EndsHeld& operator=(const EndsHeld&) = delete;
  ~EndsHeld() { file_.release_ends(); }

 private:
  OpenFileCalls& file_;
};

// Where the old value at `offset` stands after an undo that did not finish: said after the write's
// own failure, so the user knows this save needs a look.
std::string after_the_undo(Reason reason, std::int64_t offset) {
  return "; " + reason_text(reason, std::to_string(offset));
}

// Writes the word and syncs it, or undoes what went in: nothing when the word is in, else the
// failure to throw.
std::optional<Failure> written_or_undone(OpenFileCalls& file, WrittenWord& written,
                                         const WordWrite& write_in) {
  WordWrite write = write_in;
  const std::int64_t offset = write.offset;
  const OpenFileCalls::Transfer put = file.write_bytes_at(offset, write.bytes.data(), 2);
  write.done = put.done;
  written.offset = offset;
  // A limit or a full disk can stop the word half-way: nothing of it may stay.
  int error = put.error;
  if (error == 0) {
    error = file.sync_to_disk();
    if (error == 0) {
      written.synced = true;
    } else if (file.cannot_sync(error)) {
      error = 0;  // a file system that cannot sync at all: no failure
    }
  }
  if (error == 0) return std::nullopt;
  switch (undo_write(file, write)) {
    case Undo::Done: return file.write_failure(error);
    case Undo::NotSynced:
      return file.write_failure(error, after_the_undo(Reason::OldValueNotSynced, offset));
    case Undo::NotPutBack: break;
  }
  return file.write_failure(error, after_the_undo(Reason::OldValueNotPutBack, offset));
}

}  // namespace

void write_word_into(OpenFileCalls& file, WrittenWord& written, std::int64_t offset,
                     std::int16_t value) {
  if (const int refusal = file.write_refusal(); refusal != 0) throw file.write_failure(refusal);
  WordWrite write;
  write.offset = offset;
  // Nothing is written before the word itself: a refused query or hold is no full disk.
  const OpenFileCalls::Length length = file.file_length();
  if (length.error != 0) throw file.read_failure(length.error);
  write.old_length = length.length;
  const OpenFileCalls::Transfer old = file.read_bytes_at(offset, write.old_bytes.data(), 2);
  if (old.error != 0) throw file.read_failure(old.error);
  write.kept = old.done;
  const auto word = static_cast<std::uint16_t>(value);
  write.bytes = {static_cast<unsigned char>(word & 0xFF), static_cast<unsigned char>(word >> 8)};

  std::optional<Failure> failed;
  {
    const EndsHeld held(file);
    failed = written_or_undone(file, written, write);
    if (file.end_waiting()) {
      set_last_words(failed
                         ? reason_text(Reason::EditNotMadeBeforeTheEnd, printable(failed->what()))
                         : reason_text(Reason::EditMadeBeforeTheEnd, printable(file.file_name())));
      if (!ends_say_last_words()) file.say_now(last_words());
    }
  }
  if (failed) throw *failed;
}

void close_after_write(OpenFileCalls& file, const WrittenWord& written) {
  const int error = file.close_file();
  // After a synced write the word is on the disk whatever the close says.
  if (error == 0 || written.synced) return;
  // A word that no sync made sure of may or may not have reached the file; the file is closed,
  // so nothing can be put back.
  if (written.offset >= 0) {
    throw file.write_failure(error, after_the_undo(Reason::OldValueNotPutBack, written.offset));
  }
  throw file.write_failure(error);
}

}  // namespace varnhol
