// What the user must see when one system call of the file layer fails during an edit journey: the
// rules that the generated table of faults checks every failed call against. The calls and the
// errors are the platform's (system_calls.hpp), so the rules are a platform part, one file per
// platform; the journeys that apply them are shared.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tables/failure.hpp"

namespace varnhol::testing {

// Where the failed call was made.
struct FaultPlace {
  std::string_view call;
  int error = 0;
  bool in_write_back = false;  // during the write-back's access to the edited file
  int nth_in_write_back = 0;   // which call of its kind in that access, from 1 (0 outside it)
};

// What may follow: the run going on as if nothing had failed, or its end with one of `failures`
// (kind and reason). With `replaced_allowed`, a write-back may instead end with "the file was
// replaced or removed" where the error says that nothing stands at the name any more.
struct FaultOutcomes {
  bool goes_on = false;
  std::vector<std::pair<FailureKind, std::string>> failures;
  bool replaced_allowed = false;
  bool word_in = false;  // the failure comes after the word went in, and says so
};

FaultOutcomes outcomes_of(const FaultPlace& place);

// The errors tried at `call`: where a journey is slow to run (under an emulator) a platform may
// try fewer at the calls that do not write.
std::vector<int> errors_tried_at(std::string_view call);

// The calls that find a slot file by its name (open it, list the folder for another letter case):
// their failures may name the slot file as its name was built, not as it was found.
bool finds_the_file(std::string_view call);

// The write-back's calls that the double faults pair: its sync, its write of the word (the
// undo's write of the old word is the next of that entry) and the undo's cut back of a growth.
struct WriteBackCalls {
  std::string_view sync;
  std::string_view write;
  std::string_view cut_back;
};
WriteBackCalls write_back_calls();

// The calls that move bytes, where a short transfer (one byte of two) is tried at every position;
// none where the platform's journeys are too slow for it.
std::vector<std::string_view> transfer_calls();

// The error that says a signal interrupted a call, tried two and three times in a row at every
// call; nothing where the system has none.
std::optional<int> interruption();

// Whether another program acting meanwhile is tried at every position of every journey; not
// where the platform's journeys are too slow for it.
bool tries_another_program_meanwhile();

// The entries of the table that no journey reaches, each with why.
std::vector<std::pair<std::string_view, std::string>> unreachable_calls();

// What a run must leave as it found it beside the files, as one text: the signal mask and every
// signal's handler on POSIX; the error mode on Windows.
std::string process_state();

// The error's number and the system's words for it, for a test's message.
std::string describe_error(int error);

}  // namespace varnhol::testing
