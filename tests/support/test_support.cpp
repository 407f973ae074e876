#include "test_support.hpp"

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "screen/code_page_437.hpp"

namespace varnhol::testing {

namespace {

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
    if (row < screen_rows) out += '\n';
  }
  return out;
}

}  // namespace

KeyText ScriptedKeyboard::wait_for_key(const Grid& screen) {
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
    line += cell.is_highlight() ? '#' : cell == Cell{cell.byte} ? '.' : '?';
  });
}

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "varnhol-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // Tests may leave directories without write permission behind.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

bool file_exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

FullFileSystem::FullFileSystem() : mount_point_(directory_.path() + "/disk") {
  std::filesystem::create_directory(mount_point_);
  if (::mount("varnhol-test", mount_point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=64k,mode=0755") != 0) {
    refusal_ = std::strerror(errno);
    return;
  }
  mounted_ = true;
}

FullFileSystem::~FullFileSystem() {
  if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
}

void FullFileSystem::fill() const {
  std::FILE* file = std::fopen((mount_point_ + "/filler").c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create the filler");
  const std::string page(4096, 'x');
  while (std::fwrite(page.data(), 1, page.size(), file) == page.size()) {
  }
  std::fclose(file);
}

}  // namespace varnhol::testing
