#include "tables/failure.hpp"

#include <array>
#include <utility>

namespace varnhol {

namespace {

// In the order of FailureKind.
constexpr auto failure_messages = std::to_array<std::string_view>({
    "Path not found",
    "Path/File access error",
    "Permission denied",
    "Too many files",
    "Disk full",
    "Subscript out of range",
    "standard input and output must be a terminal",
    "standard input and output must be the same terminal",
    "TERM is not set",
    "the terminal cannot be used",
    "the terminal could not be restored",
    "unknown option",
});
static_assert(failure_messages.size() == static_cast<std::size_t>(FailureKind::UnknownOption) + 1);

// In the order of Reason.
constexpr auto reason_texts = std::to_array<std::string_view>({
    "not a regular file",
    "the file was replaced or removed while it was being edited",
    "the folder cannot be listed",
    "Invalid name",
    "the slot has no file, and an edit from the command line creates none",
    "the old value at offset {} could not be put back",
    "the old value at offset {} was put back, but not synced",
    "player civilization {}",
    "difficulty level {}",
    "TERM={} cannot place the cursor",
    "unknown terminal type \"{}\"",
    "a window of {} cannot be used",
    "the terminal could not be started",
    "the terminal went away",
    "the description of terminal type \"{}\" cannot be read",
    "its modes cannot be read ({})",
    "its modes cannot be set ({})",
    "it cannot be written ({})",
    "its modes could not be set back ({})",
    "the sequences that leave its screen could not be written ({})",
    "the console's modes cannot be read (error {})",
    "no screen buffer can be made (error {})",
    "the screen buffer cannot be shown (error {})",
    "the console's size cannot be read (error {})",
    "the console cannot be written (error {})",
    "the console went away (error {})",
    "Try 'varnhol --help'; a save directory that starts with - goes after --.",
});
static_assert(reason_texts.size() == static_cast<std::size_t>(Reason::UnknownOptionHint) + 1);

// "Path not found: /home/me/civ/CIVIL0.SVE (No such file or directory)"
std::string describe(FailureKind kind, const std::string& path, const std::string& reason) {
  std::string text(failure_message(kind));
  if (!path.empty()) text += ": " + path;
  if (!reason.empty()) text += path.empty() ? ": " + reason : " (" + reason + ")";
  return text;
}

}  // namespace

std::string_view failure_message(FailureKind kind) {
  return failure_messages[static_cast<std::size_t>(kind)];
}

std::string reason_text(Reason reason, std::string_view value) {
  std::string text(reason_texts[static_cast<std::size_t>(reason)]);
  if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

Failure::Failure(FailureKind kind, std::string path, const std::string& reason)
    : std::runtime_error(describe(kind, path, reason)), kind_(kind), path_(std::move(path)) {}

}  // namespace varnhol
