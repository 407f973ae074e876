// The one error type of Varnhol. Every access the system refuses, every table lookup outside its
// table and every terminal the program cannot use ends the program with one of a fixed set of
// messages; the error carries that message, the file it concerns (if any) and the reason: the
// system's own words for an unexpected system error, or one of the reasons below.
//
// Every text a user sees when the program stops or refuses to start is in the two tables of
// failure.cpp.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace varnhol {

enum class FailureKind {
  PathNotFound,
  PathFileAccessError,
  PermissionDenied,
  TooManyFiles,
  DiskFull,
  SubscriptOutOfRange,
  NotATerminal,
  NotTheSameTerminal,
  TermNotSet,
  TerminalUnusable,
  TerminalNotRestored,
  UnknownOption,
};

// The message a user sees for each kind, e.g. "Path not found".
std::string_view failure_message(FailureKind kind);

// The reasons the program words itself. Some take one value, shown where the table's text has
// "{}".
enum class Reason {
  NotARegularFile,
  ReplacedOrRemoved,
  FolderCannotBeListed,
  InvalidName,  // a save directory that no Windows folder can have as its name
  NoFileToEdit,
  OldValueNotPutBack,    // the old value at offset {} could not be put back
  OldValueNotSynced,     // the old value at offset {} was put back, but not synced
  PlayerCivilization,    // player civilization {}
  DifficultyLevel,       // difficulty level {}
  CannotPlaceTheCursor,  // TERM={} cannot place the cursor
  UnknownTerminalType,   // unknown terminal type "{}"
  WindowTooLarge,        // a window of {} cannot be used
  TerminalNotStarted,
  TerminalWentAway,
  DescriptionUnreadable,  // the description of terminal type "{}" cannot be read
  ModesUnreadable,        // its modes cannot be read ({})
  ModesNotSet,            // its modes cannot be set ({})
  NotWritten,             // it cannot be written ({})
  // Why the terminal could not be restored, each with the system's words.
  ModesNotSetBack,  // its modes could not be set back ({})
  ScreenNotLeft,    // the sequences that leave its screen could not be written ({})
  // The Windows console's, each with the system's error number.
  ConsoleModesUnreadable,  // the console's modes cannot be read (error {})
  NoScreenBuffer,          // no screen buffer can be made (error {})
  ScreenBufferNotShown,    // the screen buffer cannot be shown (error {})
  ConsoleSizeUnreadable,   // the console's size cannot be read (error {})
  ConsoleNotWritten,       // the console cannot be written (error {})
  ConsoleWentAway,         // the console went away (error {})
  // The line under an unknown option's refusal.
  UnknownOptionHint,
};

// The reason's text with `value` in its place, e.g. "difficulty level 9".
std::string reason_text(Reason reason, std::string_view value = {});

class Failure : public std::runtime_error {
 public:
  // what() is "message", "message: path", "message: reason" or "message: path (reason)".
  explicit Failure(FailureKind kind, std::string path = {}, const std::string& reason = {});
  Failure(FailureKind kind, std::string path, Reason reason, std::string_view value = {})
      : Failure(kind, std::move(path), reason_text(reason, value)) {}

  FailureKind kind() const { return kind_; }
  const std::string& path() const { return path_; }

 private:
  FailureKind kind_;
  std::string path_;
};

}  // namespace varnhol
