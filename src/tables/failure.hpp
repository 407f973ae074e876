// The one error type of Varnhol. Every access the system refuses, and every table lookup outside
// its table, ends the program with one of a fixed set of messages; the error carries that message,
// the file it concerns (if any) and, for an unexpected system error, the system's own words.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace varnhol {

enum class FailureKind {
  PathNotFound,
  PathFileAccessError,
  PermissionDenied,
  TooManyFiles,
  DiskFull,
  SubscriptOutOfRange,
  TerminalUnusable,
};

// The message a user sees for each kind, e.g. "Path not found".
std::string_view failure_message(FailureKind kind);

class Failure : public std::runtime_error {
 public:
  explicit Failure(FailureKind kind, std::string path = {}, std::string detail = {});

  FailureKind kind() const { return kind_; }
  const std::string& path() const { return path_; }
  const std::string& detail() const { return detail_; }

 private:
  FailureKind kind_;
  std::string path_;
  std::string detail_;
};

}  // namespace varnhol
