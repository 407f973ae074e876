// The slot file fuzzer: the input (0 to 64 KiB) is the content of one slot file, and everything
// that reads a slot file runs on it: the summary read, the name read, the race list, the slot
// overview, and the action menu with each editor's start. The input goes into slot (length mod 4)
// so that it is drawn on every overview row; the other slots hold the demo saves.
//
// A slot file may stop the program with "Subscript out of range" only where its player
// civilization or difficulty level lies outside its table, and must stop it there. Any other
// failure is a finding, since the save directory is private to this process and every slot file
// in it exists and is writable. So is a read that disagrees with the file's bytes, a screen that
// asks for a key after q, a file descriptor left open, and a read that changes the file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "editors/edits.hpp"
#include "savefile/field_access.hpp"
#include "savefile/slot_file.hpp"
#include "screens/action_menu.hpp"
#include "screens/slot_overview.hpp"
#include "tables/failure.hpp"

namespace varnhol {

namespace {

constexpr std::size_t largest_input = 64 * 1024;

constexpr KeyText up = KeyText::extended(up_code);
constexpr KeyText down = KeyText::extended(down_code);
constexpr KeyText enter = KeyText::ordinary(enter_code);
constexpr KeyText quit = KeyText::ordinary('q');

using Bytes = std::span<const unsigned char>;

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "slot-file-fuzzer: %s\n", what.c_str());
  std::abort();
}

// The file as the game lays it out, independent of the reference tables: bytes beyond the end
// read as zero, a word is low byte first, a text ends at its first zero byte.
unsigned char byte_at(Bytes bytes, std::size_t offset) {
  return offset < bytes.size() ? bytes[offset] : 0;
}

std::int16_t word_at(Bytes bytes, std::size_t offset) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(byte_at(bytes, offset) | byte_at(bytes, offset + 1) << 8));
}

std::string text_at(Bytes bytes, std::size_t offset, std::size_t size) {
  std::string text;
  for (std::size_t k = 0; k < size && byte_at(bytes, offset + k) != 0; ++k) {
    text += static_cast<char>(byte_at(bytes, offset + k));
  }
  return text;
}

struct Expected {
  std::int16_t player_civilization;
  std::int16_t difficulty_level;
  std::int16_t research_target;
  bool player_out_of_table;
  bool level_out_of_table;
};

Expected expected_of(Bytes bytes) {
  Expected expected{word_at(bytes, 2), word_at(bytes, 10), word_at(bytes, 14), false, false};
  expected.player_out_of_table =
      expected.player_civilization < 0 || expected.player_civilization > 7;
  expected.level_out_of_table = expected.difficulty_level < 0 || expected.difficulty_level > 4;
  return expected;
}

// Runs `step`; gives whether it ran to its end. "Subscript out of range" is the one failure
// allowed, and only where `out_of_table` says the file asks for it; then it is also required.
bool run_step(const char* name, bool out_of_table, const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& failure) {
    if (failure.kind() == FailureKind::SubscriptOutOfRange && out_of_table) return false;
    finding(std::string(name) + " failed: " + failure.what());
  }
  if (out_of_table) finding(std::string(name) + " accepted a value outside its table");
  return true;
}

// Hands out one screen's keys; a screen that wants more did not end on q.
class ScriptKeyboard : public Console {
 public:
  ScriptKeyboard(const char* screen, std::vector<KeyText> keys)
      : screen_(screen), keys_(std::move(keys)) {}

  KeyText wait_for_key(const Grid&) override {
    if (next_ == keys_.size()) finding(std::string(screen_) + " asked for a key after q");
    return keys_[next_++];
  }

 private:
  const char* screen_;
  std::vector<KeyText> keys_;
  std::size_t next_ = 0;
};

// The descriptors this process holds open: more after an input when a read left its file open.
std::size_t open_descriptor_count() {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end;
       !error && entry != end; entry.increment(error)) {
    ++count;
  }
  if (error) finding("cannot list /proc/self/fd: " + error.message());
  return count;
}

void write_slot_file(const std::string& path, Bytes bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) finding("cannot write " + path + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) finding("cannot write " + path + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(put);
  }
  if (::close(fd) != 0) finding("cannot write " + path + ": " + std::strerror(errno));
}

// The save directory of this process: made at the first input, removed when the process exits.
class SaveDirectory {
 public:
  SaveDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/slot-file-fuzzer.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      finding("cannot make a save directory: " + std::string(std::strerror(errno)));
    }
    path_ = pattern;
    for (int slot = 0; slot < save_slot_count; ++slot) {
      const auto seed = 1000 + static_cast<std::uint32_t>(slot);
      demo_saves_.push_back(demo::make_save(demo::demo_slot(slot), seed));
      write_slot_file(slot_file_name(save_directory(), slot), demo_saves_.back());
    }
    open_descriptors_ = open_descriptor_count();
  }
  ~SaveDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  SaveDirectory(const SaveDirectory&) = delete;
  SaveDirectory& operator=(const SaveDirectory&) = delete;

  std::string save_directory() const { return path_ + "/"; }

  // Puts `bytes` into `slot` and the demo save back into the slot that held the last input.
  void hold(int slot, Bytes bytes) {
    if (input_slot_ && *input_slot_ != slot) {
      write_slot_file(slot_file_name(save_directory(), *input_slot_),
                      demo_saves_[static_cast<std::size_t>(*input_slot_)]);
    }
    write_slot_file(slot_file_name(save_directory(), slot), bytes);
    input_slot_ = slot;
  }

  std::size_t open_descriptors() const { return open_descriptors_; }

 private:
  std::string path_;
  std::vector<std::vector<unsigned char>> demo_saves_;
  std::optional<int> input_slot_;
  std::size_t open_descriptors_ = 0;
};

void check_reads(const std::string& directory, int slot, Bytes bytes, const Expected& expected) {
  SaveFolder folder(directory);
  run_step("the summary read", expected.player_out_of_table, [&] {
    const Summary summary = summary_read(folder, slot);
    const auto treasury = static_cast<std::uint16_t>(
        word_at(bytes, 312 + 2 * static_cast<std::size_t>(expected.player_civilization)));
    if (summary.player_civilization != expected.player_civilization ||
        summary.difficulty_level != expected.difficulty_level ||
        summary.research_target != expected.research_target || summary.treasury != treasury) {
      finding("the summary read disagrees with the file");
    }
  });
  for (int civilization = 0; civilization < civilization_count; ++civilization) {
    const auto c = static_cast<std::size_t>(civilization);
    run_step("the name read", false, [&] {
      const Names names = name_read(folder, slot, civilization);
      if (names.leader_name != text_at(bytes, 16 + 14 * c, 14) ||
          names.civilization_name != text_at(bytes, 128 + 12 * c, 12)) {
        finding("the name read disagrees with the file for civilization " +
                std::to_string(civilization));
      }
    });
  }
  run_step("the race list read", false, [&] {
    const RaceList list = race_list_read(folder, slot);
    for (std::size_t c = 0; c < list.size(); ++c) {
      if (list[c] != (c == 0 ? std::string() : text_at(bytes, 128 + 12 * c, 12))) {
        finding("the race list read disagrees with the file for civilization " + std::to_string(c));
      }
    }
  });
}

// From the overview `grid`: the action menu chooses edit `edit`, then its editor opens, moves its
// highlight both ways from where it starts and quits.
void check_edit(Grid grid, StartedEdit state, int edit, const char* editor_name,
                bool editor_out_of_table, std::int16_t start, const Expected& expected) {
  std::vector<KeyText> menu_keys(static_cast<std::size_t>(edit), down);
  menu_keys.push_back(enter);
  const bool chosen = run_step("the action menu", expected.player_out_of_table, [&] {
    ScriptKeyboard keyboard("the action menu", menu_keys);
    const auto choice =
        run_action_menu(grid, keyboard, state.save_directory, state.save_slot, edit_menu_lines);
    if (!choice || choice->index != edit) {
      finding("the action menu chose wrong");
      return;
    }
    state = start_edit(state.save_directory, state.save_slot, *choice);
  });
  if (!chosen) return;
  if (state.edit != edit || state.edit_value != start) {
    finding(std::string(editor_name) + " would start from " + std::to_string(state.edit_value) +
            ", not " + std::to_string(start));
  }
  run_step(editor_name, editor_out_of_table, [&] {
    ScriptKeyboard keyboard(editor_name, {up, down, down, up, quit});
    if (edits[static_cast<std::size_t>(edit)].run(grid, keyboard, state)) {
      finding(std::string(editor_name) + " did not end on q");
    }
  });
}

void check_screens(const std::string& directory, int slot, const Expected& expected) {
  Grid grid;
  StartedEdit state;
  state.save_directory = directory;
  run_step("the slot overview", expected.player_out_of_table || expected.level_out_of_table, [&] {
    ScriptKeyboard keyboard("the slot overview", {quit});
    if (run_slot_overview(grid, keyboard, state.save_directory))
      finding("the slot overview did not end on q");
  });
  state.save_slot = slot;

  const std::int16_t research_start = expected.research_target > 66  ? 67
                                      : expected.research_target < 0 ? 68
                                                                     : expected.research_target;
  check_edit(grid, state, 0, "the difficulty change", expected.level_out_of_table,
             expected.difficulty_level, expected);
  check_edit(grid, state, 1, "the race change", false, expected.player_civilization, expected);
  check_edit(grid, state, 2, "the discovery change", false, research_start, expected);
}

}  // namespace

}  // namespace varnhol

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnhol;
  if (size > largest_input) return 0;
  static SaveDirectory save_directory;
  const Bytes bytes(data, size);
  const int slot = static_cast<int>(size % save_slot_count);
  const std::string directory = save_directory.save_directory();
  save_directory.hold(slot, bytes);

  const Expected expected = expected_of(bytes);
  check_reads(directory, slot, bytes, expected);
  check_screens(directory, slot, expected);

  if (open_descriptor_count() != save_directory.open_descriptors()) {
    finding("a read left a file descriptor open");
  }
  const std::vector<unsigned char> after = demo::read_file(slot_file_name(directory, slot));
  if (!std::equal(after.begin(), after.end(), bytes.begin(), bytes.end())) {
    finding("reading the slot file changed it");
  }
  return 0;
}
