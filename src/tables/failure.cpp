/*
 * Turns a failure's kind, path and reason into the single text that what() returns. The message
 * and reason tables expand the same row lists as the enums, so an enumerator's value is the index
 * of its text.
 */
#include "tables/failure.hpp"

#include <array>
#include <utility>

namespace varnhol {

namespace {

#define VARNHOL_TEXT_OF_ROW(name, text) text,
constexpr auto failure_messages =
    std::to_array<std::string_view>({VARNHOL_FAILURE_KINDS(VARNHOL_TEXT_OF_ROW)});
constexpr auto reason_texts =
    std::to_array<std::string_view>({VARNHOL_FAILURE_REASONS(VARNHOL_TEXT_OF_ROW)});
#undef VARNHOL_TEXT_OF_ROW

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
  // Only the first "{}" is replaced; a text without one drops the value silently.
  if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// The base class is built before the members, so describe still reads the whole path before path_
// takes it over.
Failure::Failure(FailureKind kind, std::string path, const std::string& reason)
    : std::runtime_error(describe(kind, path, reason)), kind_(kind), path_(std::move(path)) {}

}  // namespace varnhol
