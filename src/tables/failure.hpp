// The one error type of Varnhol. Every access the system refuses, every table lookup outside its
// table, every terminal the program cannot use and an option it does not know end the program
// with one of a fixed set of messages; the error carries that message, the file it concerns (if
// any) and the reason: the system's own words for an unexpected system error, or one of the
// reasons below.
//
// The kinds and their messages, and the reasons and their texts, are each made from one list
// here, as a row of name and text, so that a name cannot drift from its text. The line
// interface's refusals of a command line it cannot use (exit status 2) are not failures: they
// name the words typed and the valid choices, and are worded where the command line is read.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace varnhol {

// clang-format off
#define VARNHOL_FAILURE_KINDS(KIND)                                                 \
  KIND(PathNotFound, "Path not found")                                              \
  KIND(PathFileAccessError, "Path/File access error")                               \
  KIND(PermissionDenied, "Permission denied")                                       \
  KIND(TooManyFiles, "Too many files")                                              \
  KIND(DiskFull, "Disk full")                                                       \
  KIND(SubscriptOutOfRange, "Subscript out of range")                               \
  KIND(NotATerminal, "standard input and output must be a terminal")                \
  KIND(NotTheSameTerminal, "standard input and output must be the same terminal")   \
  KIND(TermNotSet, "TERM is not set")                                               \
  KIND(TerminalUnusable, "the terminal cannot be used")                             \
  KIND(TerminalNotRestored, "the terminal could not be restored")                   \
  KIND(UnknownOption, "unknown option")

// The reasons the program words itself. Some take one value, shown where the text has "{}".
#define VARNHOL_FAILURE_REASONS(REASON)                                                           \
  REASON(NotARegularFile, "not a regular file")                                                   \
  REASON(ReplacedOrRemoved, "the file was replaced or removed while it was being edited")         \
  REASON(ChangedMeanwhile,                                                                        \
         "the file or its attributes were changed by another program since it was read")          \
  /* the word went in, but the name no longer reaches that file */                                \
  REASON(WentIntoReplaced,                                                                        \
         "the edit went into a file that another program replaced or removed meanwhile")          \
  REASON(NameNotCheckedAfter,                                                                     \
         "the edit was made, but whether the name still holds it cannot be told")                 \
  REASON(FolderCannotBeListed, "the folder cannot be listed")                                     \
  /* a save directory that no Windows folder can have as its name */                              \
  REASON(InvalidName, "Invalid name")                                                             \
  REASON(NoFileToEdit, "the slot has no file, and an edit from the command line creates none")    \
  REASON(OldValueNotPutBack, "the old value at offset {} could not be put back")                  \
  REASON(OldValueNotSynced, "the old value at offset {} was put back, but not synced")            \
  REASON(PlayerCivilization, "player civilization {}")                                            \
  REASON(DifficultyLevel, "difficulty level {}")                                                  \
  REASON(CannotPlaceTheCursor, "TERM={} cannot place the cursor")                                 \
  REASON(LastCellScrolls, "TERM={} would scroll at its last cell")                                \
  REASON(UnknownTerminalType, "unknown terminal type \"{}\"")                                     \
  REASON(WindowTooLarge, "a window of {} cannot be used")                                         \
  REASON(TerminalNotStarted, "the terminal could not be started")                                 \
  REASON(TerminalWentAway, "the terminal went away")                                              \
  REASON(DescriptionUnreadable, "the description of terminal type \"{}\" cannot be read")         \
  REASON(ModesUnreadable, "its modes cannot be read ({})")                                        \
  REASON(ModesNotSet, "its modes cannot be set ({})")                                             \
  REASON(NotWritten, "it cannot be written ({})")                                                 \
  REASON(HandlerNotInstalled, "no handler can be installed for signal {}")                        \
  REASON(InputNotExamined, "standard input cannot be examined ({})")                              \
  REASON(OutputNotExamined, "standard output cannot be examined ({})")                            \
  /* why the terminal could not be restored, each with the system's words */                      \
  REASON(ModesNotSetBack, "its modes could not be set back ({})")                                 \
  REASON(ScreenNotLeft, "the sequences that leave its screen could not be written ({})")          \
  /* the Windows console's, each with the system's error number */                                \
  REASON(ConsoleModesUnreadable, "the console's modes cannot be read (error {})")                 \
  REASON(NoScreenBuffer, "no screen buffer can be made (error {})")                               \
  REASON(ScreenBufferNotShown, "the screen buffer cannot be shown (error {})")                    \
  REASON(ConsoleSizeUnreadable, "the console's size cannot be read (error {})")                   \
  REASON(ConsoleNotWritten, "the console cannot be written (error {})")                           \
  REASON(ConsoleWentAway, "the console went away (error {})")                                     \
  /* what an end from outside that waited for a write says of the edit */                         \
  REASON(EditMadeBeforeTheEnd, "interrupted; the edit was made: {}")                              \
  REASON(EditNotMadeBeforeTheEnd, "interrupted; the edit was not made: {}")                       \
  /* the line under an unknown option's refusal */                                                \
  REASON(UnknownOptionHint,                                                                       \
         "Try 'varnhol --help'; a save directory that starts with - goes after --.")
// clang-format on

#define VARNHOL_NAME_OF_ROW(name, text) name,
enum class FailureKind { VARNHOL_FAILURE_KINDS(VARNHOL_NAME_OF_ROW) };
enum class Reason { VARNHOL_FAILURE_REASONS(VARNHOL_NAME_OF_ROW) };
#undef VARNHOL_NAME_OF_ROW

// The message a user sees for each kind, e.g. "Path not found".
std::string_view failure_message(FailureKind kind);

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
