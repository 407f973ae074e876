// The write-back under failed system calls, each failed through the file layer's table: the word
// goes in whole or the file is as it was, what another program wrote meanwhile stays, and the
// message names the true cause, saying so where the old value could not be put back. Every file is
// compared byte for byte, its length with it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "savefile/field_access.hpp"
#include "savefile/slot_file_posix.hpp"
#include "savefile/system_calls.hpp"
#include "savefile_helpers.hpp"
#include "slot_files.hpp"
#include "tables/last_words.hpp"
#include "tables/signals_posix.hpp"

namespace varnhol {
namespace {

using demo::read_file;
using demo::write_file;
using system_calls::FaultPlan;
using testing::Bytes;
using testing::failure_of;
using testing::TemporaryDirectory;

constexpr int offset = research_target_offset;
constexpr std::int16_t new_value = 0x0201;  // 01 02: a torn word shows as 01 FF or FF 02
// The reads before the write: each word every summary read takes, and the treasury, compared.
constexpr int words_compared = static_cast<int>(summary_word_offsets.size()) + 1;

// A slot file of `length` bytes with FF FF in the word (as far as the file reaches), seen by an
// access as the action menu sees it, ready for the write-back of `new_value`.
struct WriteBack {
  explicit WriteBack(std::size_t length) {
    before = testing::filler_save(31, length);
    for (std::size_t i = offset; i < offset + 2 && i < before.size(); ++i) before[i] = 0xFF;
    write_file(path(), before);
    seen = testing::seen_file(directory.save_directory(), 0);
  }

  std::string path() const { return directory.slot_path(0); }
  // The file with the whole new word in it, grown with zeros where it was shorter.
  Bytes after() const {
    Bytes bytes = before;
    if (bytes.size() < offset + 2) bytes.resize(offset + 2, 0);
    bytes[offset] = 0x01;
    bytes[offset + 1] = 0x02;
    return bytes;
  }
  // What the write-back says: its failure's message, or "written".
  std::string run() const {
    SaveFolder folder(directory.save_directory());
    const auto failure = failure_of([&] { field_write(folder, 0, seen, offset, new_value); });
    return failure ? std::string(failure->what()) : "written";
  }

  TemporaryDirectory directory;
  Bytes before;
  SeenFile seen;
};

void append(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void overwrite(const std::string& path, std::size_t at, const Bytes& bytes) {
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(at));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

const std::string not_put_back = "; the old value at offset 14 could not be put back)";
const std::string not_synced = "; the old value at offset 14 was put back, but not synced)";

// Faults of the write, its sync, the undo and the close. "old" is the file exactly as it was,
// "new" the file with the whole new word; the message is checked whole.
TEST(WriteBackFaults, TheWordGoesInWholeOrTheFileIsAsItWas) {
  enum class Outcome { Old, New };
  struct Case {
    const char* what;
    std::size_t length;  // 4096: the word inside the file; 0: it grows the file; 15: it ends in it
    std::vector<FaultPlan::Fault> faults;
    Outcome outcome;
    std::string message;  // after the kind and the path; empty for "written"
    int writes = -1;      // how many pwrite calls the write-back makes, where it matters
  };
  const Case cases[] = {
      {"the write fails",
       4096,
       {{"pwrite", 1, ENOSPC}},
       Outcome::Old,
       "Disk full|No space left on device)",
       1},
      {"the write is interrupted", 4096, {{"pwrite", 1, EINTR}}, Outcome::New, "", 2},
      {"the sync fails: one write puts the old word back",
       4096,
       {{"fsync", 1, EIO}},
       Outcome::Old,
       "Path/File access error|Input/output error)",
       2},
      {"the sync fails after the word grew the file",
       0,
       {{"fsync", 1, ENOSPC}},
       Outcome::Old,
       "Disk full|No space left on device)"},
      {"the sync fails on a file that ended inside the word",
       15,
       {{"fsync", 1, EDQUOT}},
       Outcome::Old,
       "Disk full|Disk quota exceeded)"},
      {"the sync is interrupted", 4096, {{"fsync", 1, EINTR}}, Outcome::New, ""},
      {"the sync, then the undo's write",
       4096,
       {{"fsync", 1, ENOSPC}, {"pwrite", 2, EIO}},
       Outcome::New,
       "Disk full|No space left on device" + not_put_back},
      {"the sync, then the undo's write is interrupted",
       4096,
       {{"fsync", 1, ENOSPC}, {"pwrite", 2, EINTR}},
       Outcome::Old,
       "Disk full|No space left on device)"},
      {"the sync, then the read of what the file holds",
       4096,
       {{"fsync", 1, EIO}, {"pread", words_compared + 2, EIO}},
       Outcome::New,
       "Path/File access error|Input/output error" + not_put_back},
      // Unchecked, the old bytes may be torn: the new go in again, as the message says.
      {"the sync, then the check of the old word",
       4096,
       {{"fsync", 1, EIO}, {"pread", words_compared + 3, EIO}},
       Outcome::New,
       "Path/File access error|Input/output error" + not_put_back},
      {"the sync, then the undo's sync",
       4096,
       {{"fsync", 1, EIO}, {"fsync", 2, EIO}},
       Outcome::Old,
       "Path/File access error|Input/output error" + not_synced},
      {"the sync, then the undo's sync after the cut back",
       0,
       {{"fsync", 1, ENOSPC}, {"fsync", 2, EIO}},
       Outcome::Old,
       "Disk full|No space left on device" + not_synced},
      {"the sync, then the undo's sync is interrupted",
       4096,
       {{"fsync", 1, EIO}, {"fsync", 2, EINTR}},
       Outcome::Old,
       "Path/File access error|Input/output error)"},
      {"the sync, then the cut back",
       0,
       {{"fsync", 1, ENOSPC}, {"ftruncate", 1, EIO}},
       Outcome::New,
       "Disk full|No space left on device" + not_put_back},
      // The old low byte went back, the growth stays: the new one goes in again, a whole word.
      {"the sync, then the cut back of a file that ended inside the word",
       15,
       {{"fsync", 1, ENOSPC}, {"ftruncate", 1, EIO}},
       Outcome::New,
       "Disk full|No space left on device" + not_put_back,
       3},
      {"the sync, then the cut back is interrupted",
       0,
       {{"fsync", 1, ENOSPC}, {"ftruncate", 1, EINTR}},
       Outcome::Old,
       "Disk full|No space left on device)"},
      {"the sync, then the length before the cut back",
       0,
       {{"fsync", 1, EIO}, {"fstat", 4, EIO}},
       Outcome::New,
       "Path/File access error|Input/output error" + not_put_back},
      {"the state before the write",
       4096,
       {{"fstat", 2, EIO}},
       Outcome::Old,
       "Path/File access error|Input/output error)",
       0},
      {"the words before the write",
       4096,
       {{"pread", 1, EIO}},
       Outcome::Old,
       "Path/File access error|Input/output error)",
       0},
      {"the length before the write",
       4096,
       {{"fstat", 3, EDQUOT}},
       Outcome::Old,
       "Disk full|Disk quota exceeded)",
       0},
      {"the length before the write is interrupted", 4096, {{"fstat", 3, EINTR}}, Outcome::New, ""},
      {"the close after the sync", 4096, {{"close", 1, EIO}}, Outcome::New, ""},
      {"the close after the sync is interrupted", 4096, {{"close", 1, EINTR}}, Outcome::New, ""},
      {"the close after a write no sync could make sure of",
       4096,
       {{"fsync", 1, EINVAL}, {"close", 1, EIO}},
       Outcome::New,
       "Path/File access error|Input/output error" + not_put_back},
      {"the signals cannot be held",
       4096,
       {{"sigprocmask", 1, EINVAL}},
       Outcome::Old,
       "Path/File access error|Invalid argument)",
       0},
      {"the hold of the signals is interrupted",
       4096,
       {{"sigprocmask", 1, EINTR}},
       Outcome::New,
       ""},
      {"the signals' release is refused once",
       4096,
       {{"sigprocmask", 2, EINVAL}},
       Outcome::New,
       ""},
      {"an unknown error at the sync",
       4096,
       {{"fsync", 1, system_calls::unknown_error()}},
       Outcome::Old,
       "Path/File access error|" + std::string(std::strerror(system_calls::unknown_error())) + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WriteBack write_back(c.length);
    const int descriptors = testing::open_descriptor_count();
    std::string said;
    int writes = 0;
    {
      FaultPlan plan(c.faults);
      said = write_back.run();
      writes = plan.count("pwrite");
      EXPECT_TRUE(plan.all_fired());
    }
    std::string expected = "written";
    if (!c.message.empty()) {
      const std::size_t bar = c.message.find('|');
      expected =
          c.message.substr(0, bar) + ": " + write_back.path() + " (" + c.message.substr(bar + 1);
    }
    EXPECT_EQ(said, expected);
    EXPECT_EQ(read_file(write_back.path()),
              c.outcome == Outcome::Old ? write_back.before : write_back.after());
    if (c.writes >= 0) {
      EXPECT_EQ(writes, c.writes);
    }
    EXPECT_EQ(testing::open_descriptor_count(), descriptors);
    EXPECT_EQ(testing::listing(write_back.directory.path()),
              std::vector<std::string>{"CIVIL0.SVE"});
  }
}

// Another program writes into the file between the failed sync and its undo: the undo puts back
// only what the write changed, and says where it had to leave the word.
TEST(WriteBackFaults, TheUndoKeepsWhatAnotherProgramWroteMeanwhile) {
  const Bytes appended = {0xA1, 0xA2, 0xA3};
  struct Case {
    const char* what;
    std::size_t length;
    std::function<void(const std::string&)> meanwhile;  // given the slot file's path
    std::function<Bytes(const WriteBack&)> expected;
    bool put_back;  // the message says nothing of the old value
    int writes;     // pwrite calls: the write's and the undo's
  };
  const Case cases[] = {
      {"appended to a file that holds the word", 4096,
       [&](const std::string& path) { append(path, appended); },
       [&](const WriteBack& w) {
         Bytes bytes = w.before;
         bytes.insert(bytes.end(), appended.begin(), appended.end());
         return bytes;
       },
       true, 2},
      {"wrote over the whole word", 4096,
       [](const std::string& path) {
         overwrite(path, offset, {0x33, 0x44});
       },
       [](const WriteBack& w) {
         Bytes bytes = w.before;
         bytes[offset] = 0x33;
         bytes[offset + 1] = 0x44;
         return bytes;
       },
       true, 1},
      {"wrote over the low byte", 4096,
       [](const std::string& path) { overwrite(path, offset, {0x33}); },
       [](const WriteBack& w) {
         Bytes bytes = w.before;
         bytes[offset] = 0x33;
         return bytes;
       },
       true, 2},
      {"wrote over the high byte", 4096,
       [](const std::string& path) { overwrite(path, offset + 1, {0x44}); },
       [](const WriteBack& w) {
         Bytes bytes = w.before;
         bytes[offset + 1] = 0x44;
         return bytes;
       },
       true, 2},
      {"appended after the word grew the file", 0,
       [&](const std::string& path) { append(path, appended); },
       [&](const WriteBack& w) {
         Bytes bytes = w.after();
         bytes.insert(bytes.end(), appended.begin(), appended.end());
         return bytes;
       },
       false, 1},
      {"cut the file short before the word", 4096,
       [](const std::string& path) { EXPECT_EQ(::truncate(path.c_str(), offset), 0); },
       [](const WriteBack& w) { return Bytes(w.before.begin(), w.before.begin() + offset); }, true,
       1},
      {"cut the grown file back itself", 0,
       [](const std::string& path) {
         std::ofstream truncated(path, std::ios::binary | std::ios::trunc);
       },
       [](const WriteBack&) { return Bytes{}; }, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WriteBack write_back(c.length);
    std::string said;
    int writes = 0;
    {
      FaultPlan plan({{"fsync", 1, EIO, [&] { c.meanwhile(write_back.path()); }}});
      said = write_back.run();
      writes = plan.count("pwrite");
    }
    EXPECT_EQ(said, "Path/File access error: " + write_back.path() + " (Input/output error" +
                        (c.put_back ? ")" : not_put_back));
    EXPECT_EQ(read_file(write_back.path()), c.expected(write_back));
    EXPECT_EQ(writes, c.writes);
  }
}

// Errors of a full disk or quota are "Disk full" wherever the file is opened, queried or read;
// only where a missing slot file is created do they mean the folder has no room for another file.
TEST(FileFaultMessages, AFullDiskIsDiskFullExceptWhereAFileIsCreated) {
  struct Case {
    const char* what;
    int slot;  // 0 exists, 1 is missing
    FaultPlan::Fault fault;
    std::string message;  // kind|reason
  };
  const Case cases[] = {
      {"opening an existing file", 0, {"open", 1, ENOSPC}, "Disk full|No space left on device"},
      {"opening an existing file over quota",
       0,
       {"open", 1, EDQUOT},
       "Disk full|Disk quota exceeded"},
      {"its status", 0, {"fstat", 1, EDQUOT}, "Disk full|Disk quota exceeded"},
      {"reading it", 0, {"pread", 1, ENOSPC}, "Disk full|No space left on device"},
      {"no descriptor left", 0, {"open", 1, EMFILE}, "Too many files|Too many open files"},
      {"creating a missing file", 1, {"open", 2, ENOSPC}, "Too many files|No space left on device"},
      {"creating a missing file over quota",
       1,
       {"open", 2, EDQUOT},
       "Too many files|Disk quota exceeded"},
      {"the status of a created file",
       1,
       {"fstat", 1, ENOSPC},
       "Disk full|No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    const Bytes before = testing::filler_save(5);
    write_file(directory.slot_path(0), before);
    std::optional<Failure> failure;
    {
      FaultPlan plan({c.fault});
      failure = failure_of([&] { testing::summary_read(directory.save_directory(), c.slot); });
      EXPECT_TRUE(plan.all_fired());
    }
    ASSERT_TRUE(failure.has_value());
    const std::size_t bar = c.message.find('|');
    EXPECT_EQ(std::string(failure->what()), c.message.substr(0, bar) + ": " +
                                                directory.slot_path(c.slot) + " (" +
                                                c.message.substr(bar + 1) + ")");
    EXPECT_EQ(read_file(directory.slot_path(0)), before);
    const bool created = c.slot == 1 && c.fault.call == "fstat";  // the creation succeeded
    EXPECT_EQ(testing::file_exists(directory.slot_path(1)), created);
  }
}

// Every call of a whole edit that a signal interrupts is made again, and the edit ends as it
// would have: the status queries, the folder's listing and the signals' hold included. A close
// that answers EINTR has closed the file. The calls and their counts come from a run without
// faults.
TEST(FileFaultMessages, AnInterruptedCallIsMadeAgainAtEveryCall) {
  const auto edit = [](const TemporaryDirectory& directory) {
    // A lower-case name makes the access list the folder.
    const SeenFile seen = testing::seen_file(directory.save_directory(), 0);
    SaveFolder folder(directory.save_directory());
    summary_read(folder, 0);
    field_write(folder, 0, seen, difficulty_level_offset, 3);
  };
  const Bytes before = testing::filler_save(9);
  Bytes after = before;
  after[difficulty_level_offset] = 3;
  after[difficulty_level_offset + 1] = 0;

  std::vector<std::pair<std::string_view, int>> counts;
  {
    TemporaryDirectory directory;
    write_file(directory.path() + "/civil0.sve", before);
    FaultPlan counting;
    edit(directory);
    for (const std::string_view call : system_calls::call_names()) {
      counts.emplace_back(call, counting.count(call));
    }
  }
  int runs = 0;
  for (const auto& [call, count] : counts) {
    for (int nth = 1; nth <= count; ++nth) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(nth));
      TemporaryDirectory directory;
      const std::string path = directory.path() + "/civil0.sve";
      write_file(path, before);
      const int descriptors = testing::open_descriptor_count();
      FaultPlan plan({{call, nth, EINTR}});
      const auto failure = failure_of([&] { edit(directory); });
      EXPECT_FALSE(failure.has_value()) << failure->what();
      EXPECT_EQ(read_file(path), after);
      EXPECT_EQ(testing::listing(directory.path()), std::vector<std::string>{"civil0.sve"});
      EXPECT_EQ(testing::open_descriptor_count(), descriptors);
      ++runs;
    }
  }
  EXPECT_GT(runs, 10);
}

std::atomic<bool> signal_arrived{false};
void note_signal(int) { signal_arrived = true; }

// The signals that would end the program wait while the word is written and, where that fails,
// undone: a file-size limit can split the write, and nothing may end the program between its
// halves; Ctrl+Z's stop waits too. The synchronous signals are never held. A signal sent meanwhile
// acts once the write-back is done with the file.
TEST(WriteBackSignals, DeadlySignalsWaitForTheWriteAndItsUndo) {
  struct Case {
    const char* what;
    int sync_error;  // 0: the sync succeeds
  };
  const Case cases[] = {{"a write that succeeds", 0}, {"a write that is undone", EIO}};
  // The program's own list: a signal that the hold leaves out shows here.
  const std::span<const int> held = signals_held_by_a_write();
  // Every deadly one, and Ctrl+Z's stop: a program stopped at the shell may never come back.
  for (const int signal_number : deadly_asynchronous_signals()) {
    ASSERT_NE(std::find(held.begin(), held.end(), signal_number), held.end()) << signal_number;
  }
  ASSERT_NE(std::find(held.begin(), held.end(), SIGTSTP), held.end());
  const int never_held[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

  struct sigaction noting {};
  noting.sa_handler = note_signal;
  sigemptyset(&noting.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &noting, &previous), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WriteBack write_back(4096);
    signal_arrived = false;
    sigset_t mask_before;
    ASSERT_EQ(::sigprocmask(SIG_SETMASK, nullptr, &mask_before), 0);
    std::vector<std::string> seen;  // at each call: what was held, and whether the signal acted
    const auto look = [&](const char* at) {
      sigset_t mask;
      ::sigprocmask(SIG_SETMASK, nullptr, &mask);
      std::string text = at;
      for (const int signal_number : held) {
        if (sigismember(&mask, signal_number) != 1)
          text += " not holding " + std::to_string(signal_number);
      }
      for (const int signal_number : never_held) {
        if (sigismember(&mask, signal_number) == 1)
          text += " holding " + std::to_string(signal_number);
      }
      if (signal_arrived) text += " signal arrived";
      seen.push_back(text);
    };
    std::vector<FaultPlan::Fault> faults = {
        {"pwrite", 1, 0,
         [&] {
           ::raise(SIGUSR1);
           look("write");
         }},
        {"fsync", 1, c.sync_error, [&] { look("sync"); }},
    };
    std::vector<std::string> expected = {"write", "sync"};
    if (c.sync_error != 0) {
      faults.push_back({"pwrite", 2, 0, [&] { look("undo"); }});
      faults.push_back({"fsync", 2, 0, [&] { look("undo's sync"); }});
      expected.insert(expected.end(), {"undo", "undo's sync"});
    }
    {
      FaultPlan plan(faults);
      write_back.run();
      EXPECT_TRUE(plan.all_fired());
    }
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(signal_arrived);
    sigset_t mask_after;
    ASSERT_EQ(::sigprocmask(SIG_SETMASK, nullptr, &mask_after), 0);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      EXPECT_EQ(sigismember(&mask_after, signal_number), sigismember(&mask_before, signal_number))
          << signal_number;
    }
  }
  ::sigaction(SIGUSR1, &previous, nullptr);
}

// The program as it runs, in a child: SIGTERM at its default action, sent from outside while the
// word is being written. It ends the child only once the word is in whole, or, where a file-size
// limit split the write, once the half that went in is undone; never between the halves. Before
// it lets the signal act, the write says on standard error whether the edit was made; where the
// end says that itself (the terminal's handler, after its restore), the write only sets the line.
extern "C" void say_the_last_words_and_end(int) {
  const std::string_view words = last_words();
  if (::write(STDERR_FILENO, words.data(), words.size()) < 0) ::_exit(5);
  ::_exit(143);
}

TEST(WriteBackSignals, ASignalDuringTheWriteEndsTheProgramOnlyAfterItAndSaysWhetherItWasMade) {
  struct Case {
    const char* what;
    rlim_t limit;          // RLIMIT_FSIZE
    int nth;               // the pwrite during which the signal is sent
    bool written;          // the word is in; else the file is as it was
    bool said_by_the_end;  // a handler says the line, as the terminal's does
  };
  const Case cases[] = {
      {"a whole write", RLIM_INFINITY, 1, true, false},
      {"between the halves of a write the limit split", offset + 1, 2, false, false},
      {"a whole write, the end saying it", RLIM_INFINITY, 1, true, true},
      {"an undone write, the end saying it", offset + 1, 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WriteBack write_back(4096);
    int error_pipe[2];
    ASSERT_EQ(::pipe(error_pipe), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(error_pipe[1], STDERR_FILENO);
      ::close(error_pipe[0]);
      prepare_file_access();
      ::signal(SIGTERM, c.said_by_the_end ? say_the_last_words_and_end : SIG_DFL);
      set_ends_say_last_words(c.said_by_the_end);
      const rlimit limit{c.limit, RLIM_INFINITY};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
      FaultPlan plan({{"pwrite", c.nth, 0, [] { ::kill(::getpid(), SIGTERM); }}});
      write_back.run();
      ::_exit(plan.all_fired() ? 0 : 4);  // the signal did not end the child
    }
    ::close(error_pipe[1]);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = ::read(error_pipe[0], buffer, sizeof buffer)) > 0;) {
      said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(error_pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (c.said_by_the_end) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << "status " << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    }
    EXPECT_EQ(read_file(write_back.path()), c.written ? write_back.after() : write_back.before);
    const std::string line =
        c.written ? "varnhol: interrupted; the edit was made: " + write_back.path() + "\n"
                  : "varnhol: interrupted; the edit was not made: Disk full: " + write_back.path() +
                        " (" + std::strerror(EFBIG) + ")\n";
    EXPECT_EQ(said, line);
  }
}

// A write that no signal waited for says nothing.
TEST(WriteBackSignals, AWriteNoSignalWaitedForSetsNoLine) {
  clear_last_words();
  const WriteBack write_back(4096);
  EXPECT_EQ(write_back.run(), "written");
  EXPECT_EQ(last_words(), "");
}

}  // namespace
}  // namespace varnhol
