// What the journey tests share: the bytes a file should hold after one word is written, and a way
// to tell whether the program wrote to a file at all, also when it wrote the bytes the file already
// held.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screen/grid.hpp"
#include "screen_pictures.hpp"
#include "slot_files.hpp"

namespace varnhol::testing {

// Sets the file's modification time far into the past. Any write moves it to the present, so
// written_since_marked() sees a write even of the bytes the file already held.
void mark_unwritten(const std::string& path);
// True for a file written, or created, since mark_unwritten().
bool written_since_marked(const std::string& path);

struct FileState {
  std::size_t size;
  bool written_since_marked;
};
// Nothing for a missing file.
std::optional<FileState> file_state(const std::string& path);

// The bytes of `before` after the word `value` is written at `offset`, low byte first: a shorter
// file first grows with zero bytes up to the word.
Bytes with_word(Bytes before, std::size_t offset, std::uint16_t value);

// A row of the grid as bytes, trailing blanks cut.
std::string trimmed_row(const Grid& grid, int row);

// "Up", "Enter", "q", "byte 0x41", "extended 0x44": for messages.
std::string describe(const KeyText& key);
std::string describe(const std::vector<KeyText>& keys);

}  // namespace varnhol::testing
