/*
 * Tells by a file's modification time whether a program wrote to it, and prepares expected bytes
 * and readable texts for the tests' comparisons. A test marks the file, lets the program run and
 * then asks; marking and asking share one fixed time, so nothing is remembered per file.
 */
#include "journey_support.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "demo_saves.hpp"

namespace varnhol::testing {

namespace {

// Long before any clock this test runs under.
const std::filesystem::file_time_type marked_time = std::chrono::file_clock::from_sys(
    std::chrono::system_clock::time_point{} + std::chrono::seconds(12345));

}  // namespace

void mark_unwritten(const std::string& path) {
  std::error_code error;
  std::filesystem::last_write_time(path, marked_time, error);
  if (error) throw std::runtime_error("cannot set the times of " + path);
}

bool written_since_marked(const std::string& path) {
  const auto state = file_state(path);
  if (!state) throw std::runtime_error("no file " + path);
  return state->written_since_marked;
}

std::optional<FileState> file_state(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // exists() is also false when the status could not be had. Only a missing file gives nothing; a
  // refused folder, for instance, throws and is not taken for a missing file.
  if (!std::filesystem::exists(status)) {
    if (!error || error == std::errc::no_such_file_or_directory) return std::nullopt;
    throw std::runtime_error("cannot stat " + path);
  }
  const auto size = std::filesystem::file_size(path, error);
  if (error) throw std::runtime_error("cannot stat " + path);
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) throw std::runtime_error("cannot stat " + path);
  // Any time other than the mark counts as a write, so a file created since then does too.
  return FileState{static_cast<std::size_t>(size), written != marked_time};
}

Bytes with_word(Bytes before, std::size_t offset, std::uint16_t value) {
  // A word at offset 5 of a 3-byte file makes it 7 bytes long, with zeros at 3 and 4.
  if (before.size() < offset + 2) before.resize(offset + 2, 0);
  // The value 0x1234 puts 0x34 here and 0x12 in the next byte.
  before[offset] = static_cast<unsigned char>(value & 0xFF);
  before[offset + 1] = static_cast<unsigned char>(value >> 8);
  return before;
}

std::string trimmed_row(const Grid& grid, int row) {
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
  // A key of length 2 is told by its second byte. The longest text, such as "extended 0xff", has
  // 13 characters and fits the buffer.
  std::snprintf(text, sizeof text, key.length == 2 ? "extended 0x%02x" : "byte 0x%02x",
                key.length == 2 ? key.second : key.first);
  return text;
}

std::string describe(const std::vector<KeyText>& keys) {
  std::string text;
  // The blank goes before every key but the first; an empty list gives an empty text.
  for (const KeyText& key : keys) text += (text.empty() ? "" : " ") + describe(key);
  return text;
}

}  // namespace varnhol::testing
