/*
 * Turns the program's arguments into one request and answers those that need no save directory.
 * The arguments become one text, whose first word is tested as an option; if it is none, the whole
 * text is taken as the save directory. The answer's success or failure becomes the exit status.
 */
#include "shell/command_line.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "screen/terminal.hpp"
#include "shell/printable_text.hpp"
#include "shell/usage_screen.hpp"
#include "tables/failure.hpp"

namespace varnhol {

namespace {

constexpr std::array<std::string_view, 3> help_options{"-h", "--help", "/?"};
constexpr std::array<std::string_view, 2> version_options{"-v", "--version"};
constexpr std::string_view end_of_options = "--";

// Only `text` is folded, so `option` must be in lower case already: "-V" matches "-v", since 'V'
// (86) plus 32 is 'v' (118).
bool same_in_any_case(std::string_view text, std::string_view option) {
  if (text.size() != option.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != option[i]) return false;
  }
  return true;
}

bool is_one_of(std::string_view word, std::span<const std::string_view> options) {
  return std::any_of(options.begin(), options.end(),
                     [word](std::string_view option) { return same_in_any_case(word, option); });
}

std::string_view without_leading_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Empty text gives a default CommandLine, whose request is the usage screen.
CommandLine save_directory_or_usage_screen(std::string_view text) {
  std::string save_directory = save_directory_of(text);
  if (save_directory.empty()) return {};
  return {Request::SaveDirectory, std::move(save_directory)};
}

// The flush makes a failure to write buffered output show here, in time for the exit status.
bool write_out(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

}  // namespace

// Starts at 1 to leave out the program's name. Blanks inside an argument look like those between
// arguments afterwards.
std::string command_line_text(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

std::string save_directory_of(std::string_view text) {
  return std::string(without_leading_blanks(text));
}

CommandLine read_command_line(std::string_view command_line) {
  const std::string_view text = without_leading_blanks(command_line);
  // Without a blank, find gives npos and the word is the whole text.
  const std::string_view word = text.substr(0, text.find(' '));
  if (word == end_of_options) {
    // "-- -saves" gives the save directory "-saves", never tested as an option.
    return save_directory_or_usage_screen(without_leading_blanks(text.substr(word.size())));
  }
  if (is_one_of(word, help_options)) return {Request::Help, {}};
  if (is_one_of(word, version_options)) return {Request::Version, {}};
  // Must follow the known options, which start with - too.
  if (word.starts_with('-')) return {Request::UnknownOption, std::string(word)};
  // Passes the text, not the word, so "my saves" stays whole.
  return save_directory_or_usage_screen(text);
}

int answer_without_save_directory(const CommandLine& command_line) {
  switch (command_line.request) {
    case Request::UsageScreen: return show_usage_screen(UsageScreenStart::ClearScreen) ? 0 : 1;
    case Request::Help: return show_usage_screen(UsageScreenStart::KeepScreen) ? 0 : 1;
    case Request::Version: return write_out("varnhol " VARNHOL_VERSION "\n") ? 0 : 1;
    case Request::UnknownOption:
      report_error(
          std::string(
              Failure(FailureKind::UnknownOption, {}, printable_text(command_line.text)).what()) +
          "\n" + reason_text(Reason::UnknownOptionHint));
      return 2;
    case Request::SaveDirectory: break;
  }
  return 1;
}

}  // namespace varnhol
