// The rules of the table of faults for the Windows file code, in the user's terms: what each error
// means, which calls' answers change nothing, and which errors are tried where. Under Wine a
// journey takes tens of milliseconds, so every error is tried at the calls of the write-back and
// one error per message kind at the others.
#include <windows.h>

#include <algorithm>
#include <string>

#include "fault_rules.hpp"
#include "savefile/system_calls.hpp"
#include "tables/utf16.hpp"

namespace varnhol::testing {
namespace {

// The calls that only the write-back makes: there every error is tried.
bool of_the_write_back(std::string_view call) {
  return call == "WriteFile" || call == "FlushFileBuffers" ||
         call == "SetFileInformationByHandle" || call == "GetFileSizeEx" ||
         call == "SetConsoleCtrlHandler";
}

// The system's words for an error, as the program shows them.
std::string system_text(int error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                            words.back() == L' ' || words.back() == L'.')) {
    words.pop_back();
  }
  return words.empty() ? "error " + std::to_string(error) : utf8_of(words);
}

// What an error means to the user.
std::pair<FailureKind, std::string> meaning_of(int error) {
  const std::string text = system_text(error);
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return {FailureKind::PathNotFound, text};
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return {FailureKind::PermissionDenied, text};
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_CANNOT_MAKE: return {FailureKind::TooManyFiles, text};
    // No room for the word; "Too many files" only where a missing file is created, which these
    // journeys never need.
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return {FailureKind::DiskFull, text};
    default: return {FailureKind::PathFileAccessError, text};
  }
}

bool refused_by_holder(int error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool refused_by_rights(int error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

}  // namespace

// Windows finds a slot file by the name as it was built, whatever the letter case of the file's
// own: every message names it so.
bool finds_the_file(std::string_view) { return true; }

WriteBackCalls write_back_calls() {
  return {"FlushFileBuffers", "WriteFile", "SetFileInformationByHandle"};
}

// Under Wine a journey takes tens of milliseconds: no short transfers, and no interruptions on
// Windows at all.
std::vector<std::string_view> transfer_calls() { return {}; }

std::optional<int> interruption() { return std::nullopt; }

bool tries_another_program_meanwhile() { return false; }

std::vector<std::pair<std::string_view, std::string>> unreachable_calls() {
  return {
      {"GetFileAttributesW",
       "the save directory's folder test, made by the command line before "
       "any screen"},
      {"SetErrorMode", "made once at start, before the first access"},
  };
}

// The console's control handlers cannot be read back; the error mode can.
std::string process_state() { return "error mode " + std::to_string(GetErrorMode()); }

std::string describe_error(int error) {
  return std::to_string(error) + " (" + system_text(error) + ")";
}

FaultOutcomes outcomes_of(const FaultPlace& place) {
  FaultOutcomes outcomes;
  const std::string_view call = place.call;
  const int error = place.error;
  // Closing changes nothing that was read, and after a flushed write the word is on the disk; the
  // attributes only tell in advance what the opening finds out anyway; a name whose folder entry
  // cannot be had is shown as it was built.
  if (call == "CloseHandle" || call == "GetFileAttributesW" || call == "SetErrorMode" ||
      call == "FindFirstFileW" || call == "FindClose") {
    outcomes.goes_on = true;
    return outcomes;
  }
  // Only the first stands the console's ends off for the write; taking it away again is no
  // failure of the write.
  if (call == "SetConsoleCtrlHandler" && place.nth_in_write_back != 1) {
    outcomes.goes_on = true;
    return outcomes;
  }
  // A volume without 128-bit file IDs: the file index stands for the file.
  if (call == "GetFileInformationByHandleEx" &&
      (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
       error == ERROR_INVALID_FUNCTION)) {
    outcomes.goes_on = true;
    outcomes.replaced_allowed = place.in_write_back;
    return outcomes;
  }
  outcomes.failures.push_back(meaning_of(error));
  if (call == "CreateFileW") {
    // Not found: created, and then found as made meanwhile. Refused by a holder: read without
    // writing, which only the write-back needs. Refused by the file's rights: opened for writing
    // only, which refuses the read that follows.
    outcomes.goes_on = error == ERROR_FILE_NOT_FOUND ||
                       (refused_by_holder(error) && !place.in_write_back) ||
                       refused_by_rights(error);
    outcomes.replaced_allowed =
        place.in_write_back && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
  }
  return outcomes;
}

std::vector<int> errors_tried_at(std::string_view call) {
  const auto known = system_calls::known_errors();
  std::vector<int> errors;
  // An end of the file where the file goes on is no answer a system gives.
  for (const int error : known) {
    if (error != ERROR_HANDLE_EOF) errors.push_back(error);
  }
  errors.push_back(system_calls::unknown_error());
  if (of_the_write_back(call)) return errors;
  std::vector<int> one_per_kind;
  std::vector<FailureKind> kinds;
  for (const int error : errors) {
    const FailureKind kind = meaning_of(error).first;
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) continue;
    kinds.push_back(kind);
    one_per_kind.push_back(error);
  }
  return one_per_kind;
}

}  // namespace varnhol::testing
