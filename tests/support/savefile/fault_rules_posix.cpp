// The rules of the table of faults for the POSIX file code, in the user's terms: what each error
// means, which calls the code makes again or whose answer changes nothing, and which calls write.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "fault_rules.hpp"
#include "savefile/system_calls.hpp"

namespace varnhol::testing {
namespace {

// Which errors are tried at which calls: every error the file code names, and one it does not,
// at every call.
struct ErrorSelection {
  std::string_view call;  // "" for every call
  bool every_error;       // else one error per message kind
};
constexpr ErrorSelection error_selection[] = {{"", true}};

// The calls that put bytes into the file or make them durable: where a file-size limit is a
// full disk.
bool writes(std::string_view call) {
  return call == "pwrite" || call == "fsync" || call == "fcntl" || call == "ftruncate";
}

// What an error means to the user, at a call that writes or at one that does not.
std::pair<FailureKind, std::string> meaning_of(int error, bool writing) {
  const std::string text = std::strerror(error);
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return {FailureKind::PathNotFound, text};
    // The system's own text would mislead: nothing at the name is a file.
    case EISDIR:
    case ENXIO:
    case EOPNOTSUPP:
      return {FailureKind::PathFileAccessError, reason_text(Reason::NotARegularFile)};
    case ETXTBSY:
    case EBUSY:
    case EAGAIN: return {FailureKind::PermissionDenied, text};
    case EMFILE:
    case ENFILE: return {FailureKind::TooManyFiles, text};
    // No room for the word, whatever call found it out; "Too many files" only where a missing
    // file is created, which these journeys never need.
    case ENOSPC:
    case EDQUOT: return {FailureKind::DiskFull, text};
    case EFBIG: return {writing ? FailureKind::DiskFull : FailureKind::PathFileAccessError, text};
    default: return {FailureKind::PathFileAccessError, text};
  }
}

// Refusals of an open after which the next, weaker way of opening is tried: where that finds no
// file at the name, the name is looked for in the folder, as for a name not found.
bool weaker_way_tried(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY ||
         error == EBUSY || error == EISDIR;
}

bool nothing_at_the_name(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EISDIR ||
         error == ENXIO || error == EOPNOTSUPP;
}

}  // namespace

bool finds_the_file(std::string_view call) {
  return call == "open" || call == "opendir" || call == "readdir";
}

WriteBackCalls write_back_calls() { return {"fsync", "pwrite", "ftruncate"}; }

std::vector<std::string_view> transfer_calls() { return {"pread", "pwrite"}; }

std::optional<int> interruption() { return EINTR; }

bool tries_another_program_meanwhile() { return true; }

std::vector<std::pair<std::string_view, std::string>> unreachable_calls() {
  return {
      {"sigaction", "made once at start, before the first access, to let SIGXFSZ pass"},
      {"ioctl",
       "asked for an inode generation only where statx gives no birth time, as this "
       "file system does"},
      {"fcntl", "F_FULLFSYNC, on systems that have it"},
      {"write", "standard error, only when a signal waits for a write that a line command makes"},
  };
}

std::string process_state() {
  std::string state;
  sigset_t mask;
  sigemptyset(&mask);
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  state += "held:";
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&mask, signal_number) == 1) state += " " + std::to_string(signal_number);
  }
  state += "; handled:";
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction action {};
    if (::sigaction(signal_number, nullptr, &action) != 0) continue;
    if ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL) continue;
    state += " " + std::to_string(signal_number) + "=" +
             std::to_string(reinterpret_cast<std::uintptr_t>(action.sa_handler)) + "/" +
             std::to_string(action.sa_flags);
  }
  return state;
}

std::string describe_error(int error) {
  return std::to_string(error) + " (" + std::strerror(error) + ")";
}

FaultOutcomes outcomes_of(const FaultPlace& place) {
  FaultOutcomes outcomes;
  const std::string_view call = place.call;
  // Every call but close is made again after a signal; close has freed the descriptor anyway.
  if (place.error == EINTR) {
    outcomes.goes_on = true;
    return outcomes;
  }
  // Closing changes nothing that was read, and after a synced write the word is on the disk. A
  // folder test the system cannot answer counts as no folder, and the slot files are then looked
  // for at the text as typed, where they are found; the write-back's stat is ruled below. Whether
  // a signal waits for the write is asked after the word is in or undone; a question the system
  // does not answer finds none waiting.
  if (call == "close" || call == "closedir" || (call == "stat" && !place.in_write_back) ||
      call == "sigpending") {
    outcomes.goes_on = true;
    return outcomes;
  }
  // A file system that cannot sync at all.
  if ((call == "fsync" || call == "fcntl") && place.error == EINVAL) {
    outcomes.goes_on = true;
    return outcomes;
  }
  // Only the first holds the signals for the write; giving them back is tried again.
  if (call == "sigprocmask" && place.nth_in_write_back != 1) {
    outcomes.goes_on = true;
    return outcomes;
  }
  // A folder that cannot be read might hide a save under another letter case.
  if (call == "opendir" || call == "readdir") {
    if (place.error == ENOENT || place.error == ENOTDIR) {
      outcomes.failures.push_back({FailureKind::PathNotFound, std::strerror(ENOENT)});
    } else {
      outcomes.failures.push_back(
          {FailureKind::PathFileAccessError, reason_text(Reason::FolderCannotBeListed)});
    }
    return outcomes;
  }
  // In the write-back, stat asks whether the name still holds the file the word went into.
  if (call == "stat" && place.in_write_back) {
    outcomes.word_in = true;
    if (nothing_at_the_name(place.error)) {
      outcomes.failures.push_back(
          {FailureKind::PathFileAccessError, reason_text(Reason::WentIntoReplaced)});
    } else {
      auto [kind, reason] = meaning_of(place.error, false);
      outcomes.failures.push_back({kind, reason + "; " + reason_text(Reason::NameNotCheckedAfter)});
    }
    return outcomes;
  }
  outcomes.failures.push_back(meaning_of(place.error, writes(call)));
  if (call == "open") {
    // A name not found is looked for in the folder, where the file is found.
    outcomes.goes_on = place.error == ENOENT || weaker_way_tried(place.error);
    outcomes.replaced_allowed = place.in_write_back && nothing_at_the_name(place.error);
  }
  return outcomes;
}

std::vector<int> errors_tried_at(std::string_view call) {
  const auto known = system_calls::known_errors();
  std::vector<int> errors(known.begin(), known.end());
  errors.push_back(system_calls::unknown_error());
  for (const ErrorSelection& row : error_selection) {
    if (!row.call.empty() && row.call != call) continue;
    if (row.every_error) return errors;
    std::vector<int> one_per_kind;
    std::vector<FailureKind> kinds;
    for (const int error : errors) {
      const FailureKind kind = meaning_of(error, writes(call)).first;
      if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) continue;
      kinds.push_back(kind);
      one_per_kind.push_back(error);
    }
    return one_per_kind;
  }
  return errors;
}

}  // namespace varnhol::testing
