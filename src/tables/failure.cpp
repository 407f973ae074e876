#include "tables/failure.hpp"

#include <array>
#include <utility>

namespace varnhol {

namespace {

struct FailureText {
  FailureKind kind;
  std::string_view message;
};

constexpr std::array failure_texts{
    FailureText{FailureKind::PathNotFound, "Path not found"},
    FailureText{FailureKind::PathFileAccessError, "Path/File access error"},
    FailureText{FailureKind::PermissionDenied, "Permission denied"},
    FailureText{FailureKind::TooManyFiles, "Too many files"},
    FailureText{FailureKind::DiskFull, "Disk full"},
    FailureText{FailureKind::SubscriptOutOfRange, "Subscript out of range"},
    FailureText{FailureKind::TerminalUnusable, "the terminal cannot be used"},
};

// "Path not found: /home/me/civ/CIVIL0.SVE (No such file or directory)"
std::string describe(FailureKind kind, const std::string& path, const std::string& detail) {
  std::string text(failure_message(kind));
  if (!path.empty()) text += ": " + path;
  if (!detail.empty()) text += path.empty() ? ": " + detail : " (" + detail + ")";
  return text;
}

}  // namespace

std::string_view failure_message(FailureKind kind) {
  for (const auto& entry : failure_texts) {
    if (entry.kind == kind) return entry.message;
  }
  return "unknown failure";
}

Failure::Failure(FailureKind kind, std::string path, std::string detail)
    : std::runtime_error(describe(kind, path, detail)),
      kind_(kind),
      path_(std::move(path)),
      detail_(std::move(detail)) {}

}  // namespace varnhol
