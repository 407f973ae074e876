/*
 * Turns a grid into text that tests can compare, feeds scripted keys to code that waits for them,
 * and manages throwaway directories on the real file system. Both pictures go through lines_of,
 * which walks the cells and trims each row; they differ only in the text they append for a cell
 * and the blank they trim.
 */
#include "test_support.hpp"

#include <filesystem>
#include <random>
#include <system_error>

#include "screen/code_page_437.hpp"

namespace varnhol::testing {

namespace {

// Covers code points up to U+FFFF, since three bytes is the longest form here: U+25BA becomes E2
// 96 BA.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

template <typename CellToText>
std::string lines_of(const Grid& grid, char blank, CellToText cell_to_text) {
  std::string out;
  for (int row = 1; row <= screen_rows; ++row) {
    std::string line;
    for (int column = 1; column <= screen_columns; ++column) {
      cell_to_text(line, grid.at(row, column));
    }
    while (!line.empty() && line.back() == blank) line.pop_back();
    out += line;
    // Empty rows still get their line break, so a row keeps its place in the text; only the last
    // row has none.
    if (row < screen_rows) out += '\n';
  }
  return out;
}

}  // namespace

KeyText ScriptedKeyboard::wait_for_key(const Grid& screen) {
  // Stored before the check, so the wait that throws is recorded too: two keys and a third wait
  // leave three screens.
  screens_.push_back(screen);
  if (next_ == keys_.size()) throw ScriptEnded();
  return keys_[next_++];
}

std::string picture(const Grid& grid) {
  return lines_of(grid, ' ', [](std::string& line, const Cell& cell) {
    append_utf8(line, glyph_of(cell.byte));
  });
}

std::string colour_picture(const Grid& grid) {
  return lines_of(grid, '.', [](std::string& line, const Cell& cell) {
    // A '?' marks a cell that is neither highlighted nor equal to one built from its byte alone.
    line += cell.is_highlight() ? '#' : cell == Cell{cell.byte} ? '.' : '?';
  });
}

// Made private to its owner, as mkdtemp does, under a name no other test has.
TemporaryDirectory::TemporaryDirectory() {
  const auto base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto path = base / ("varnhol-test-" + std::to_string(random() % 1000000000));
    std::error_code error;
    // False means the name is taken or the call failed; either way another name is tried.
    if (!std::filesystem::create_directory(path, error)) continue;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    path_ = path.string();
    return;
  }
  throw std::runtime_error("no temporary directory can be made");
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // Tests may leave directories without write permission behind.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

bool file_exists(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace varnhol::testing
