#include "test_support.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "screen/code_page_437.hpp"
#include "terminal_text.hpp"

namespace varnhol::testing {

namespace {

// Writes the bytes over what the file holds and cuts it to their length. A file truncated to
// nothing and written again would be flushed to the disk on close, which costs a journey more
// than everything else it does.
void rewrite(const std::string& path, const Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  const bool done =
      ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
      ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  if (::close(fd) != 0 || !done) throw std::runtime_error("cannot write " + path);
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

KeyText ScriptedConsole::wait_for_key(const Grid& screen) {
  screens_.push_back(screen);
  if (next_ == keys_.size()) throw ScriptEnded();
  return keys_[next_++];
}

Grid scribbled_grid() {
  Grid grid;
  grid.clear();
  grid.set_highlight_colours();
  for (int row = 1; row <= screen_rows; ++row) {
    grid.place_cursor(row, 1);
    grid.write(std::string(screen_columns, 'x'));
  }
  return grid;
}

std::string picture(const Grid& grid) {
  return lines_of(grid, ' ', [](std::string& line, const Cell& cell) {
    terminal_text::append_utf8(line, glyph_of(cell.byte));
  });
}

std::string colour_picture(const Grid& grid) {
  return lines_of(grid, '.', [](std::string& line, const Cell& cell) {
    line += cell.is_highlight() ? '#' : cell == Cell{cell.byte} ? '.' : '?';
  });
}

std::string code_page_437_text(const std::string& text) {
  std::string bytes;
  for (const char32_t code_point : terminal_text::code_points(text)) {
    const auto byte = byte_of(code_point);
    if (!byte) throw std::invalid_argument("no glyph of code page 437 in " + text);
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

std::vector<std::string> demo_overview_rows(int pointer_slot) {
  // "Emporer" is the game's own spelling.
  std::vector<std::string> rows{
      "  Lord Caesar of the Romans, has $ 120 , discovering Monarchy",
      "  King Ramesses of the Egyptians, has $ 4660 , discovering Pottery",
      "  Chief Ménélik of the Zulus, has $ 500 , discovering NOT DISCOVERING ANYTHING",
      "  Emporer Stalin of the Russians, has $ 65535 , discovering Future Technology",
  };
  if (pointer_slot >= 0) rows[static_cast<std::size_t>(pointer_slot)].replace(0, 1, "►");
  rows.resize(24);
  rows.emplace_back("[Enter] Selects the File, [↑↓] Moves pointer, [q] Quits");
  return rows;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (k > 0) out += '\n';
    out += rows[k];
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string demo_overview_lines() {
  const auto rows = demo_overview_rows(-1);
  std::string out;
  for (std::size_t k = 0; k < 4; ++k) out += rows[k] + '\n';
  return out;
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

SlotFiles read_slot_files(const TemporaryDirectory& directory) {
  SlotFiles files;
  for (int slot = 0; slot < 4; ++slot) {
    const std::string path = directory.slot_path(slot);
    if (file_exists(path)) files[static_cast<std::size_t>(slot)] = demo::read_file(path);
  }
  return files;
}

void write_slot_files(const TemporaryDirectory& directory, const SlotFiles& files) {
  for (int slot = 0; slot < 4; ++slot) {
    const std::string path = directory.slot_path(slot);
    const auto& bytes = files[static_cast<std::size_t>(slot)];
    if (bytes) {
      rewrite(path, *bytes);
    } else {
      std::filesystem::remove(path);
    }
  }
}

void write_slots(const TemporaryDirectory& directory, std::span<const demo::SaveFields> slots,
                 std::uint32_t first_seed) {
  SlotFiles files;
  for (std::size_t slot = 0; slot < slots.size() && slot < files.size(); ++slot) {
    files[slot] = demo::make_save(slots[slot], first_seed + static_cast<std::uint32_t>(slot));
  }
  write_slot_files(directory, files);
}

std::array<demo::SaveFields, 4> demo_slots_with(int slot, const demo::SaveFields& chosen) {
  std::array<demo::SaveFields, 4> slots;
  for (int s = 0; s < 4; ++s) {
    slots[static_cast<std::size_t>(s)] = s == slot ? chosen : demo::demo_slot(s);
  }
  return slots;
}

std::vector<std::size_t> differing_offsets(const Bytes& a, const Bytes& b) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) offsets.push_back(i);
  }
  return offsets;
}

std::vector<std::string> listing(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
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
