/*
 * Detects writes to a file through its modification time, and builds the expected bytes and
 * readable texts the tests compare or print. mark_unwritten gives a file a fixed old time;
 * file_state later reports a write once the time differs. A file must be marked again after each
 * look, or an earlier write keeps showing.
 */
#include "journey_support.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "demo_saves.hpp"

namespace varnhol::testing {

namespace {

// Long before any clock this test runs under.
constexpr timespec marked_time{12345, 0};

}  // namespace

void mark_unwritten(const std::string& path) {
  const timespec times[2] = {marked_time, marked_time};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot set the times of " + path);
  }
}

bool written_since_marked(const std::string& path) {
  const auto state = file_state(path);
  if (!state) throw std::runtime_error("no file " + path);
  return state->written_since_marked;
}

std::optional<FileState> file_state(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Only a missing file gives an empty result; other errors throw, so they can't pass for
    // absence.
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error("cannot stat " + path);
  }
  // Rewriting identical bytes still counts as a write, since contents aren't compared.
  return FileState{
      static_cast<std::size_t>(info.st_size),
      info.st_mtim.tv_sec != marked_time.tv_sec || info.st_mtim.tv_nsec != marked_time.tv_nsec};
}

Bytes with_word(Bytes before, std::size_t offset, std::uint16_t value) {
  // Writing at offset 10 of a 5-byte file grows it to 12 bytes, with zeros in 5 to 9.
  if (before.size() < offset + 2) before.resize(offset + 2, 0);
  // Low byte first: 258 (0x0102) is stored as 02 01.
  before[offset] = static_cast<unsigned char>(value & 0xFF);
  before[offset + 1] = static_cast<unsigned char>(value >> 8);
  return before;
}

std::string trimmed_row(const Grid& grid, int row) {
  // Leading spaces stay, and a blank row becomes empty.
  std::string text = grid.row_text(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string describe(const KeyText& key) {
  if (key == key::up) return "Up";
  if (key == key::down) return "Down";
  if (key == key::enter) return "Enter";
  if (key == key::q) return "q";
  if (key == key::Q) return "Q";
  if (key == key::H) return "H";
  if (key == key::P) return "P";
  if (key == key::left) return "Left";
  if (key == key::escape) return "Esc";
  if (key == key::f1) return "F1";
  char text[24];
  // Two-byte keys are told apart by their second byte, so that one is printed.
  std::snprintf(text, sizeof text, key.length == 2 ? "extended 0x%02x" : "byte 0x%02x",
                key.length == 2 ? key.second : key.first);
  return text;
}

std::string describe(const std::vector<KeyText>& keys) {
  std::string text;
  for (const KeyText& key : keys) text += (text.empty() ? "" : " ") + describe(key);
  return text;
}

}  // namespace varnhol::testing
