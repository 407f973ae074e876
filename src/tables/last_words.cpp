/*
 * Keeps one line in a fixed static buffer and treats its atomic length as the sign that it is set,
 * beside two atomic settings.
 */
#include "tables/last_words.hpp"

#include <algorithm>
#include <array>
#include <atomic>

namespace varnhol {

namespace {

std::array<char, 2048> line_storage{};
std::atomic<std::size_t> line_length{0};
std::atomic<bool> said_by_the_end{false};
std::atomic<PrintableForm> printable_form{nullptr};

}  // namespace

void set_last_words(std::string_view words) noexcept {
  // Zeroed before any byte changes, so a signal handler that interrupts the copying finds no line
  // instead of a mixed one.
  line_length = 0;
  constexpr std::string_view start = "varnhol: ";
  // The prefix takes 9 bytes and the line break 1, so 2048 leaves 2038 for the words.
  const std::size_t room = line_storage.size() - start.size() - 1;
  const std::size_t length = std::min(words.size(), room);
  std::copy(start.begin(), start.end(), line_storage.begin());
  std::copy_n(words.begin(), length, line_storage.begin() + static_cast<long>(start.size()));
  line_storage[start.size() + length] = '\n';
  line_length = start.size() + length + 1;  // published last: a reader sees a whole line or none
}

std::string_view last_words() noexcept { return {line_storage.data(), line_length.load()}; }

void clear_last_words() noexcept { line_length = 0; }

void set_ends_say_last_words(bool say) noexcept { said_by_the_end = say; }
bool ends_say_last_words() noexcept { return said_by_the_end; }

void set_printable_form(PrintableForm form) noexcept { printable_form = form; }

std::string printable(std::string_view text) {
  // Loaded once, so the pointer tested is the pointer called.
  const PrintableForm form = printable_form;
  return form != nullptr ? form(text) : std::string(text);
}

}  // namespace varnhol
