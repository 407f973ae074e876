#include "shell/command_line.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>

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

std::string_view without_trailing_blanks(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// Windows: what a batch file or a shortcut may leave after the folder, blanks and tabs. A text of
// tabs alone is kept as it is, but for blanks after it: a lone tab is a save directory.
std::string_view without_trailing_blanks_and_tabs(std::string_view text) {
  const auto last = text.find_last_not_of(" \t");
  return last == std::string_view::npos ? without_trailing_blanks(text) : text.substr(0, last + 1);
}

std::string_view without_enclosing_quotes(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_bare_drive(std::string_view text) {
  return text.size() == 2 && is_drive_letter(text[0]) && text[1] == ':';
}

// Where a Windows path may have its drive's colon: "C:...", or "\\?\C:..." and "\\.\C:...",
// the forms that pass a long path to the file system unchanged.
std::size_t drive_colon_at(std::string_view text) {
  const bool device_form = text.size() >= 4 && text[0] == '\\' && text[1] == '\\' &&
                           (text[2] == '?' || text[2] == '.') && text[3] == '\\';
  const std::size_t letter = device_form ? 4 : 0;
  if (text.size() > letter + 1 && is_drive_letter(text[letter]) && text[letter + 1] == ':') {
    return letter + 1;
  }
  return std::string_view::npos;
}

// A colon elsewhere would hang the slot files on the folder as alternate data streams, and a
// double quote can be no part of a Windows name.
bool no_windows_folder_name(std::string_view text) {
  const std::size_t drive_colon = drive_colon_at(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"' || (text[i] == ':' && i != drive_colon)) return true;
  }
  return false;
}

bool ends_with_separator(std::string_view text, PathStyle style) {
  if (text.empty()) return false;
  return text.back() == '/' || (style == PathStyle::Windows && text.back() == '\\');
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

CommandLine read_save_directory(std::string_view typed, const FolderRules& rules) {
  const bool windows = rules.style == PathStyle::Windows;
  std::string_view text = without_leading_blanks(typed);
  if (windows) {
    text = without_trailing_blanks_and_tabs(
        without_enclosing_quotes(without_trailing_blanks_and_tabs(text)));
  }
  if (text.empty()) return {};
  std::string directory(text);
  if (windows && no_windows_folder_name(text)) {
    return {Request::InvalidSaveDirectory, std::move(directory)};
  }
  const bool names_folder = rules.names_existing_folder && rules.names_existing_folder(directory);
  if (names_folder) {
    if (!ends_with_separator(text, rules.style) && !(windows && is_bare_drive(text))) {
      directory += windows ? '\\' : '/';
    }
    return {Request::SaveDirectory, std::move(directory)};
  }
  if (rules.finds_slot_file && !rules.finds_slot_file(directory)) {
    return {Request::NoSuchFolder, std::move(directory)};
  }
  return {Request::SaveDirectory, std::move(directory)};
}

CommandLine read_command_line(std::string_view command_line, const FolderRules& rules) {
  const std::string_view text = without_leading_blanks(command_line);
  // On Windows one pair of quotes around the whole text is no part of it, so an option inside
  // them is still an option, as it is on POSIX, where the shell takes the quotes.
  const std::string_view unquoted =
      rules.style == PathStyle::Windows
          ? without_leading_blanks(without_enclosing_quotes(without_trailing_blanks(text)))
          : text;
  // Windows splits words at tabs too, as the C runtime does.
  const std::string_view word =
      unquoted.substr(0, unquoted.find_first_of(rules.style == PathStyle::Windows ? " \t" : " "));
  if (word == end_of_options) return read_save_directory(unquoted.substr(word.size()), rules);
  if (is_one_of(word, help_options)) return {Request::Help, {}};
  if (is_one_of(word, version_options)) return {Request::Version, {}};
  if (word.starts_with('-')) return {Request::UnknownOption, std::string(word)};
  return read_save_directory(text, rules);
}

int answer_without_save_directory(const CommandLine& command_line) {
  switch (command_line.request) {
    case Request::UsageScreen: return show_usage_screen(UsageScreenStart::ClearScreen) ? 0 : 1;
    case Request::Help: return show_help() ? 0 : 1;
    case Request::Version: return write_out("varnhol " VARNHOL_VERSION "\n") ? 0 : 1;
    case Request::UnknownOption:
      report_error(
          std::string(
              Failure(FailureKind::UnknownOption, {}, printable_text(command_line.text)).what()) +
          "\n" + reason_text(Reason::UnknownOptionHint));
      return 2;
    case Request::InvalidSaveDirectory:
      report_error(
          Failure(FailureKind::PathNotFound, printable_text(command_line.text), Reason::InvalidName)
              .what());
      return 1;
    case Request::NoSuchFolder:
      report_error(Failure(FailureKind::PathNotFound, printable_text(command_line.text)).what());
      return 1;
    case Request::SaveDirectory: break;
  }
  return 1;
}

}  // namespace varnhol
