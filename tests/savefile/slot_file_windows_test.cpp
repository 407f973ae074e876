// The slot file accesses on Windows, on real files: what each condition a Windows user can meet
// gives, and that a refused access changes no byte and creates nothing.
#include "savefile/slot_file_windows.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "demo_saves.hpp"
#include "savefile/field_access.hpp"
#include "savefile/slot_file.hpp"
#include "savefile/system_calls.hpp"
#include "savefile_helpers.hpp"
#include "slot_files.hpp"
#include "tables/last_words.hpp"

namespace varnhol {
namespace {

using demo::read_file;
using demo::write_file;
using system_calls::FaultPlan;
using testing::Bytes;
using testing::failure_of;
using testing::field_write;
using testing::summary_read;
using testing::TemporaryDirectory;

constexpr wchar_t holder_variable[] = L"VARNHOL_TEST_HOLD";
constexpr wchar_t sharing_variable[] = L"VARNHOL_TEST_HOLD_SHARING";

// How another process holds the slot file open, for reading and writing, while the accesses run:
// not at all, or with the share mode given.
enum class Held { No, SharingNothing, SharingReading, SharingWriting, SharingBoth, SharingDelete };

DWORD share_mode(Held held) {
  switch (held) {
    case Held::SharingReading: return FILE_SHARE_READ;
    case Held::SharingWriting: return FILE_SHARE_WRITE;
    case Held::SharingBoth: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case Held::SharingDelete: return FILE_SHARE_DELETE;
    default: return 0;
  }
}

// Started as a child by the sharing cases, this test program holds the file that the variable
// names open with the share mode the second one gives, says "held" on standard output, and lets
// go when its standard input closes. It does so before GoogleTest's main runs.
[[maybe_unused]] const bool started_as_holder = [] {
  wchar_t path[MAX_PATH];
  if (::GetEnvironmentVariableW(holder_variable, path, MAX_PATH) == 0) return false;
  wchar_t mode[16] = L"0";
  ::GetEnvironmentVariableW(sharing_variable, mode, 16);
  const auto sharing = static_cast<DWORD>(std::wcstoul(mode, nullptr, 10));
  const HANDLE file = ::CreateFileW(path, GENERIC_READ | GENERIC_WRITE, sharing, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const char* report = file == INVALID_HANDLE_VALUE ? "failed\n" : "held\n";
  DWORD done = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), report, static_cast<DWORD>(std::strlen(report)),
              &done, nullptr);
  char byte = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &done, nullptr) && done > 0) {
  }
  ::ExitProcess(0);
}();

std::wstring wide(const std::string& path) { return std::filesystem::path(path).wstring(); }

bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Another process that holds `path` open, for as long as this object lives.
class Holder {
 public:
  Holder(const std::string& path, Held held) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr;
    HANDLE child_out = nullptr;
    if (!::CreatePipe(&child_in, &to_child_, &inherited, 0) ||
        !::CreatePipe(&from_child_, &child_out, &inherited, 0)) {
      throw std::runtime_error("no pipes");
    }
    ::SetHandleInformation(to_child_, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(from_child_, HANDLE_FLAG_INHERIT, 0);
    wchar_t program[MAX_PATH];
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetEnvironmentVariableW(holder_variable, wide(path).c_str());
    ::SetEnvironmentVariableW(sharing_variable, std::to_wstring(share_mode(held)).c_str());
    std::wstring command = L"\"" + std::wstring(program) + L"\"";
    const bool started = ::CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &child_) != 0;
    ::SetEnvironmentVariableW(holder_variable, nullptr);
    ::SetEnvironmentVariableW(sharing_variable, nullptr);
    ::CloseHandle(child_in);
    ::CloseHandle(child_out);
    if (!started) throw std::runtime_error("the holder did not start");
    char reply[16] = {};
    DWORD got = 0;
    ::ReadFile(from_child_, reply, sizeof reply - 1, &got, nullptr);
    if (std::string(reply) != "held\n") throw std::runtime_error("the holder could not open it");
  }
  ~Holder() {
    ::CloseHandle(to_child_);
    ::WaitForSingleObject(child_.hProcess, 10000);
    ::CloseHandle(child_.hProcess);
    ::CloseHandle(child_.hThread);
    ::CloseHandle(from_child_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

 private:
  HANDLE to_child_ = nullptr;
  HANDLE from_child_ = nullptr;
  PROCESS_INFORMATION child_{};
};

// A refused access: its message, and the reason shown after the file's name; an empty reason
// stands for the system's own text, whatever it is.
struct Refusal {
  FailureKind kind;
  std::string reason;
};

void expect_refusal(const std::optional<Failure>& failure, const std::optional<Refusal>& refusal,
                    const std::string& path) {
  if (!refusal) {
    EXPECT_FALSE(failure) << failure->what();
    return;
  }
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), refusal->kind) << failure->what();
  const std::string start = std::string(failure_message(refusal->kind)) + ": " + path + " (";
  const std::string text = failure->what();
  if (refusal->reason.empty()) {
    EXPECT_TRUE(text.starts_with(start) && text.size() > start.size() + 1 && text.ends_with(")"))
        << text;
  } else {
    EXPECT_EQ(text, start + refusal->reason + ")");
  }
}

struct Case {
  const char* what;
  std::function<void(const TemporaryDirectory&)> prepare;  // makes the condition
  Held held;                               // how another process holds the slot file open meanwhile
  std::string below;                       // the save directory, below the temporary directory
  std::optional<Refusal> read_refusal;     // of the summary read; none: it reads
  std::optional<Refusal> write_refusal;    // of the field write; none: it writes
  std::vector<std::string> entries_after;  // the temporary directory's listing at the end
};

void nothing(const TemporaryDirectory&) {}

const Bytes demo_save = demo::make_save(demo::demo_slot(1), 1001, 400);
const std::string not_regular = reason_text(Reason::NotARegularFile);

const Case cases[] = {
    {"a missing file is created empty", nothing, Held::No, "/", {}, {}, {"CIVIL0.SVE"}},
    {"a file named in lower case is the slot file",
     [](const TemporaryDirectory& d) { write_file(d.path() + "/civil0.sve", demo_save); },
     Held::No,
     "/",
     {},
     {},
     {"civil0.sve"}},
    {"read-only attribute: read, but not written",
     [](const TemporaryDirectory& d) {
       write_file(d.slot_path(0), demo_save);
       ::SetFileAttributesW(wide(d.slot_path(0)).c_str(), FILE_ATTRIBUTE_READONLY);
     },
     Held::No,
     "/",
     {},
     Refusal{FailureKind::PathFileAccessError, ""},
     {"CIVIL0.SVE"}},
    {"a directory in the file's place",
     [](const TemporaryDirectory& d) { std::filesystem::create_directory(d.slot_path(0)); },
     Held::No,
     "/",
     Refusal{FailureKind::PathFileAccessError, not_regular},
     Refusal{FailureKind::PathFileAccessError, not_regular},
     {"CIVIL0.SVE"}},
    {"a missing folder",
     nothing,
     Held::No,
     "/none/",
     Refusal{FailureKind::PathNotFound, ""},
     Refusal{FailureKind::PathNotFound, ""},
     {}},
    {"a short file grows to end at the word",
     [](const TemporaryDirectory& d) {
       write_file(d.slot_path(0), {1, 2, 3, 0, 5});
     },
     Held::No,
     "/",
     {},
     {},
     {"CIVIL0.SVE"}},
};

// Every case runs a summary read and then the write-back's field write of the difficulty level
// (offset 10), as after the action menu. The read gives the file's own words, zero past its end;
// the write changes bytes 10 and 11 only, growing a shorter file with zero bytes; a refused access
// changes nothing and creates nothing.
TEST(SlotFileWindows, EachConditionGivesItsOutcome) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    c.prepare(directory);
    const std::string save_directory = directory.path() + c.below;
    const std::string slot_file = slot_file_name(save_directory, 0);
    const auto present = testing::listing(directory.path());
    const std::string file = present.empty() ? slot_file : directory.path() + "/" + present[0];
    const bool readable = std::filesystem::is_regular_file(file);
    const Bytes before = readable ? read_file(file) : Bytes{};
    auto word_at = [&](std::size_t offset) {
      const int low = offset < before.size() ? before[offset] : 0;
      const int high = offset + 1 < before.size() ? before[offset + 1] : 0;
      return static_cast<std::int16_t>(low | (high << 8));
    };
    std::optional<Holder> holder;
    if (c.held != Held::No) holder.emplace(file, c.held);

    std::optional<Summary> summary;
    const auto read_failure = failure_of([&] { summary = summary_read(save_directory, 0); });
    expect_refusal(read_failure, c.read_refusal, slot_file);
    if (!read_failure) {
      EXPECT_EQ(summary->player_civilization, word_at(2));
      EXPECT_EQ(summary->difficulty_level, word_at(10));
      EXPECT_EQ(summary->research_target, word_at(14));
    }

    const auto write_failure =
        failure_of([&] { field_write(save_directory, 0, difficulty_level_offset, 0x0B0A); });
    expect_refusal(write_failure, c.write_refusal, slot_file);
    Bytes expected = before;
    if (!write_failure) {
      if (expected.size() < 12) expected.resize(12, 0);
      expected[10] = 0x0A;
      expected[11] = 0x0B;
    }
    holder.reset();
    if (std::filesystem::is_regular_file(file)) {
      EXPECT_EQ(read_file(file), expected);
    }
    EXPECT_EQ(testing::listing(directory.path()), c.entries_after);
    ::SetFileAttributesW(wide(file).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A named pipe can stand where a slot file is looked for (a save directory of \\.\pipe\...); it
// is refused before a byte goes either way.
TEST(SlotFileWindows, ANamedPipeIsNoSlotFile) {
  const std::string save_directory =
      "\\\\.\\pipe\\varnhol-test-" + std::to_string(::GetCurrentProcessId()) + "-";
  const std::string name = slot_file_name(save_directory, 0);
  const HANDLE pipe = ::CreateNamedPipeW(wide(name).c_str(), PIPE_ACCESS_DUPLEX,
                                         PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 64, 64, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  expect_refusal(failure_of([&] { summary_read(save_directory, 0); }),
                 Refusal{FailureKind::PathFileAccessError, not_regular}, name);
  ::CloseHandle(pipe);
}

// The write-back writes only into the file that the action menu read: another file put at its
// name, or its removal, refuses the write and leaves whatever stands there as it is.
TEST(SlotFileWindows, TheWriteGoesOnlyIntoTheFileThatWasRead) {
  struct Change {
    const char* what;
    std::function<void(const TemporaryDirectory&)> change;
    bool written;
    // A file that is still the same one but was changed: refused as changed. Wine gives the
    // last write as the creation time (where the host keeps no birth time), so there a file
    // written in place looks created anew; Windows keeps a file's creation time.
    bool changed_in_place = false;
    bool written_in_place = false;
  };
  const Change changes[] = {
      {"unchanged", [](const TemporaryDirectory&) {}, true},
      {"rewritten in place",
       [](const TemporaryDirectory& d) { write_file(d.slot_path(0), demo_save); }, false, true,
       true},
      {"only its attributes changed",
       [](const TemporaryDirectory& d) {
         ::SetFileAttributesW(wide(d.slot_path(0)).c_str(), FILE_ATTRIBUTE_HIDDEN);
       },
       false, true},
      {"removed", [](const TemporaryDirectory& d) { std::filesystem::remove(d.slot_path(0)); },
       false},
      {"another file renamed over it",
       [](const TemporaryDirectory& d) {
         write_file(d.path() + "/other", demo_save);
         ::MoveFileExW(wide(d.path() + "/other").c_str(), wide(d.slot_path(0)).c_str(),
                       MOVEFILE_REPLACE_EXISTING);
       },
       false},
      {"a directory in its place",
       [](const TemporaryDirectory& d) {
         std::filesystem::remove(d.slot_path(0));
         std::filesystem::create_directory(d.slot_path(0));
       },
       false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    write_file(directory.slot_path(0), demo::make_save(demo::demo_slot(0), 7, 400));
    const SeenFile seen = testing::seen_file(directory.save_directory(), 0);
    c.change(directory);
    const bool existed = std::filesystem::is_regular_file(directory.slot_path(0));
    const Bytes before = existed ? read_file(directory.slot_path(0)) : Bytes{};
    const bool stood = testing::file_exists(directory.slot_path(0));

    SaveFolder folder(directory.save_directory());
    const auto failure =
        failure_of([&] { varnhol::field_write(folder, 0, seen, difficulty_level_offset, 0x0B0A); });
    if (c.written) {
      ASSERT_FALSE(failure) << failure->what();
      Bytes expected = before;
      expected[10] = 0x0A;
      expected[11] = 0x0B;
      EXPECT_EQ(read_file(directory.slot_path(0)), expected);
      continue;
    }
    const bool looks_new = !c.changed_in_place || (c.written_in_place && under_wine());
    const Reason reason = looks_new ? Reason::ReplacedOrRemoved : Reason::ChangedMeanwhile;
    expect_refusal(failure, Refusal{FailureKind::PathFileAccessError, reason_text(reason)},
                   directory.slot_path(0));
    if (existed) {
      EXPECT_EQ(read_file(directory.slot_path(0)), before);
    }
    EXPECT_EQ(testing::file_exists(directory.slot_path(0)), stood) << "created or removed";
  }
}

// While the write-back holds the slot file open, it shares no deletion: no program can remove the
// file, rename it or rename another over its name, so the name still holds the file written.
TEST(SlotFileWindows, NoProgramTakesTheNameWhileTheFileIsOpen) {
  TemporaryDirectory directory;
  write_file(directory.slot_path(0), demo_save);
  write_file(directory.path() + "/other", demo_save);
  const std::wstring name = wide(directory.slot_path(0));
  const std::wstring other = wide(directory.path() + "/other");
  {
    SaveFolder folder(directory.save_directory());
    std::optional<SlotFile> file = SlotFile::open_for_editing(folder, 0);
    ASSERT_TRUE(file);
    EXPECT_FALSE(::DeleteFileW(name.c_str()));
    EXPECT_FALSE(::MoveFileExW(other.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(::MoveFileExW(name.c_str(), (name + L".moved").c_str(), 0));
    EXPECT_TRUE(file->name_holds_this_file());
    file->write_word(difficulty_level_offset, 0x0B0A);
    file->close();
  }
  Bytes expected = demo_save;
  expected[10] = 0x0A;
  expected[11] = 0x0B;
  EXPECT_EQ(read_file(directory.slot_path(0)), expected);
  // Closed, the name is free again.
  EXPECT_TRUE(::MoveFileExW(other.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING));
}

// Another program holds the save open for reading and writing, with each share mode, from before
// the overview or only from after the action menu read it (between the editor and Enter). A holder
// that shares reading and writing lets everything through; one that shares reading lets the save
// be read and refuses its write; every other refuses every access with "Permission denied" naming
// the file, and never with a handle that can only write. Nothing is written, nothing created.
TEST(SlotFileWindows, AHoldersShareModeRefusesBeforeAByteIsWritten) {
  struct HolderCase {
    Held held;
    bool read;          // the overview's read, with the holder there from the start
    bool written;       // the write-back, the holder there from the start
    bool written_late;  // the write-back, the holder there only since the action menu
  };
  const HolderCase holder_cases[] = {
      {Held::SharingNothing, false, false, false}, {Held::SharingReading, true, false, false},
      {Held::SharingWriting, false, false, false}, {Held::SharingBoth, true, true, true},
      {Held::SharingDelete, false, false, false},
  };
  for (const HolderCase& c : holder_cases) {
    SCOPED_TRACE("share mode " + std::to_string(share_mode(c.held)));
    for (const bool late : {false, true}) {
      SCOPED_TRACE(late ? "held since the action menu" : "held from the start");
      TemporaryDirectory directory;
      write_file(directory.slot_path(0), demo_save);
      std::optional<SeenFile> seen;
      if (late) seen = testing::seen_file(directory.save_directory(), 0);
      std::optional<Holder> holder;
      holder.emplace(directory.slot_path(0), c.held);
      if (!late) {
        const auto read = failure_of([&] { summary_read(directory.save_directory(), 0); });
        expect_refusal(
            read, c.read ? std::nullopt : std::optional(Refusal{FailureKind::PermissionDenied, ""}),
            directory.slot_path(0));
        if (!c.read) continue;
        seen = testing::seen_file(directory.save_directory(), 0);
      }
      SaveFolder folder(directory.save_directory());
      const auto write = failure_of(
          [&] { varnhol::field_write(folder, 0, *seen, difficulty_level_offset, 0x0B0A); });
      const bool written = late ? c.written_late : c.written;
      expect_refusal(
          write, written ? std::nullopt : std::optional(Refusal{FailureKind::PermissionDenied, ""}),
          directory.slot_path(0));
      holder.reset();
      Bytes expected = demo_save;
      if (written) expected[10] = 0x0A, expected[11] = 0x0B;
      EXPECT_EQ(read_file(directory.slot_path(0)), expected);
      EXPECT_EQ(testing::listing(directory.path()), std::vector<std::string>{"CIVIL0.SVE"});
    }
  }
}

// Wine keeps share modes but not byte-range locks: a lock's refusal comes through the table, at
// each call of the open sequence and of the accesses, and is "Permission denied" naming the file,
// with the file as it was.
TEST(SlotFileWindows, ALockViolationAnywhereIsPermissionDenied) {
  struct LockCase {
    const char* what;
    std::vector<FaultPlan::Fault> faults;
    bool at_the_read;  // the overview's read fails, else the write-back
  };
  const LockCase lock_cases[] = {
      {"opening for reading and writing, then for reading",
       {{"CreateFileW", 1, ERROR_LOCK_VIOLATION}, {"CreateFileW", 2, ERROR_LOCK_VIOLATION}},
       true},
      {"opening for the write-back", {{"CreateFileW", 1, ERROR_LOCK_VIOLATION}}, false},
      {"reading", {{"ReadFile", 1, ERROR_LOCK_VIOLATION}}, true},
      {"reading the old word before the write", {{"ReadFile", 1, ERROR_LOCK_VIOLATION}}, false},
      {"writing", {{"WriteFile", 1, ERROR_LOCK_VIOLATION}}, false},
  };
  for (const LockCase& c : lock_cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    write_file(directory.slot_path(0), demo_save);
    std::optional<Failure> refusal;
    if (c.at_the_read) {
      FaultPlan plan(c.faults);
      refusal = failure_of([&] { summary_read(directory.save_directory(), 0); });
      EXPECT_TRUE(plan.all_fired());
    } else {
      const SeenFile seen = testing::seen_file(directory.save_directory(), 0);
      SaveFolder folder(directory.save_directory());
      FaultPlan plan(c.faults);
      refusal = failure_of(
          [&] { varnhol::field_write(folder, 0, seen, difficulty_level_offset, 0x0B0A); });
      EXPECT_TRUE(plan.all_fired());
    }
    expect_refusal(refusal, Refusal{FailureKind::PermissionDenied, ""}, directory.slot_path(0));
    EXPECT_EQ(read_file(directory.slot_path(0)), demo_save);
  }
}

// Closing the console window or Ctrl+Break during the write: the console's handler runs on a
// thread of its own, and what ends the program there first waits for the write, with its flush or
// its undo. A slow write shows it: a hold taken while the word is being written is granted only
// once the flush (or the undo after a failed flush) has been made.
TEST(SlotFileWindows, WhatEndsTheProgramWaitsForTheWriteAndItsFlushOrUndo) {
  struct HoldCase {
    const char* what;
    std::optional<FaultPlan::Fault> flush_fault;
    int flushes;    // made when the hold is granted
    bool new_word;  // in the file at the end
  };
  const HoldCase hold_cases[] = {
      {"flushed", std::nullopt, 1, true},
      {"a failed flush undone", FaultPlan::Fault{"FlushFileBuffers", 1, ERROR_DISK_FULL}, 2, false},
  };
  for (const HoldCase& c : hold_cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    const Bytes before = demo::make_save(demo::demo_slot(0), 7, 400);
    write_file(directory.slot_path(0), before);
    const SeenFile seen = testing::seen_file(directory.save_directory(), 0);
    SaveFolder folder(directory.save_directory());

    HANDLE writing = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<FaultPlan::Fault> faults{{"WriteFile", 1, 0, [writing] {
                                            ::SetEvent(writing);
                                            ::Sleep(300);
                                          }}};
    if (c.flush_fault) faults.push_back(*c.flush_fault);
    FaultPlan plan(faults);
    int flushes_at_the_hold = -1;
    Bytes file_at_the_hold;
    std::thread ending([&] {
      ::WaitForSingleObject(writing, INFINITE);
      const WritesHeld held;
      flushes_at_the_hold = plan.count("FlushFileBuffers");
      file_at_the_hold = read_file(directory.slot_path(0));
    });
    const auto failure =
        failure_of([&] { varnhol::field_write(folder, 0, seen, difficulty_level_offset, 0x0B0A); });
    ending.join();
    ::CloseHandle(writing);
    EXPECT_EQ(failure.has_value(), !c.new_word);
    EXPECT_EQ(flushes_at_the_hold, c.flushes);
    Bytes expected = before;
    if (c.new_word) expected[10] = 0x0A, expected[11] = 0x0B;
    EXPECT_EQ(file_at_the_hold, expected) << "the hold came inside the write";
    EXPECT_EQ(read_file(directory.slot_path(0)), expected);
    // The handler stands only for the length of the write.
    EXPECT_EQ(plan.count("SetConsoleCtrlHandler"), 2);
    // The end that waited finds the line that says whether the edit was made.
    const std::string said(last_words());
    if (c.new_word) {
      EXPECT_EQ(said, "varnhol: interrupted; the edit was made: " + directory.slot_path(0) + "\n");
    } else {
      EXPECT_TRUE(said.starts_with("varnhol: interrupted; the edit was not made: Disk full: " +
                                   directory.slot_path(0)))
          << said;
    }
    clear_last_words();
  }
}

// A handler that cannot be installed refuses the write before a byte is written.
TEST(SlotFileWindows, AWriteThatCannotHoldTheEndsBackIsNotMade) {
  TemporaryDirectory directory;
  write_file(directory.slot_path(0), demo_save);
  const SeenFile seen = testing::seen_file(directory.save_directory(), 0);
  SaveFolder folder(directory.save_directory());
  FaultPlan plan({{"SetConsoleCtrlHandler", 1, ERROR_NOT_ENOUGH_MEMORY}});
  const auto failure =
      failure_of([&] { varnhol::field_write(folder, 0, seen, difficulty_level_offset, 0x0B0A); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), FailureKind::PathFileAccessError) << failure->what();
  EXPECT_EQ(plan.count("WriteFile"), 0);
  EXPECT_EQ(read_file(directory.slot_path(0)), demo_save);
}

// A save deleted and copied anew at its name while the editor is open may get the old file's
// number back (under Wine the file ID is the host's inode number); its creation time tells it from
// the save the user saw, and nothing is written into it.
TEST(SlotFileWindows, ASaveCreatedAnewAtTheNameIsNotTheOneSeen) {
  TemporaryDirectory directory;
  write_file(directory.slot_path(0), demo_save);
  const SeenFile seen = testing::seen_file(directory.save_directory(), 0);
  ::Sleep(20);  // a creation time the clock can tell from the first
  std::filesystem::remove(directory.slot_path(0));
  write_file(directory.slot_path(0), demo_save);
  const SeenFile now = testing::seen_file(directory.save_directory(), 0);
  if (now.identity.volume == seen.identity.volume && now.identity.index == seen.identity.index) {
    std::cout << "the new file got the old file's number back\n";
  }
  EXPECT_NE(now.identity, seen.identity);
  SaveFolder folder(directory.save_directory());
  expect_refusal(
      failure_of([&] { varnhol::field_write(folder, 0, seen, difficulty_level_offset, 0x0B0A); }),
      Refusal{FailureKind::PathFileAccessError, reason_text(Reason::ReplacedOrRemoved)},
      directory.slot_path(0));
  EXPECT_EQ(read_file(directory.slot_path(0)), demo_save);
}

// The write-back under failed calls of its own: the word goes in whole or the file is as it was,
// length and all, and where the old value could not be put back the message says so.
TEST(SlotFileWindows, AFailedWriteIsUndoneOrSaidToBeLeft) {
  const std::string not_put_back =
      "; " + reason_text(Reason::OldValueNotPutBack, std::to_string(research_target_offset));
  const std::string not_synced =
      "; " + reason_text(Reason::OldValueNotSynced, std::to_string(research_target_offset));
  struct UndoCase {
    const char* what;
    std::size_t length;  // of the slot file; shorter than 16 bytes it grows for the word
    std::vector<FaultPlan::Fault> faults;
    FailureKind kind;
    bool put_back;       // the file is as it was; else the message names the offset
    bool written;        // the write went in and stays (no failure)
    bool synced = true;  // the put back was flushed; else the message says it was not
  };
  const UndoCase undo_cases[] = {
      {"the flush fails",
       400,
       {{"FlushFileBuffers", 1, ERROR_DISK_FULL}},
       FailureKind::DiskFull,
       true,
       false},
      {"the flush of a grown file fails",
       10,
       {{"FlushFileBuffers", 1, ERROR_DISK_FULL}},
       FailureKind::DiskFull,
       true,
       false},
      {"the write fails on a full disk",
       10,
       {{"WriteFile", 1, ERROR_HANDLE_DISK_FULL}},
       FailureKind::DiskFull,
       true,
       false},
      {"the flush fails and so does the undo's write",
       400,
       {{"FlushFileBuffers", 1, ERROR_DISK_FULL}, {"WriteFile", 2, ERROR_DISK_FULL}},
       FailureKind::DiskFull,
       false,
       false},
      {"the flush of a grown file fails and so does the cut back",
       10,
       {{"FlushFileBuffers", 1, ERROR_DISK_FULL},
        {"SetFileInformationByHandle", 1, ERROR_ACCESS_DENIED}},
       FailureKind::DiskFull,
       false,
       false},
      // The old byte goes back, the growth stays: the new byte goes in again, a whole word.
      {"the flush of a file ending inside the word fails and so does the cut back",
       15,
       {{"FlushFileBuffers", 1, ERROR_DISK_FULL},
        {"SetFileInformationByHandle", 1, ERROR_ACCESS_DENIED}},
       FailureKind::DiskFull,
       false,
       false},
      {"the flush fails and so does the undo's flush",
       400,
       {{"FlushFileBuffers", 1, ERROR_DISK_FULL}, {"FlushFileBuffers", 2, ERROR_IO_DEVICE}},
       FailureKind::DiskFull,
       true,
       false,
       false},
      {"the undo's read-back fails",
       400,
       // After the compared words (each summary read's and the treasury) and the old word's read.
       {{"FlushFileBuffers", 1, ERROR_DISK_FULL},
        {"ReadFile", static_cast<int>(summary_word_offsets.size()) + 3, ERROR_IO_DEVICE}},
       FailureKind::DiskFull,
       false,
       false},
      {"the close after the flush fails",
       400,
       {{"CloseHandle", 1, ERROR_IO_DEVICE}},
       FailureKind::DiskFull,
       true,
       true},
  };
  for (const UndoCase& c : undo_cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    Bytes before = testing::filler_save(5, c.length);
    write_file(directory.slot_path(0), before);
    const SeenFile seen = testing::seen_file(directory.save_directory(), 0);
    SaveFolder folder(directory.save_directory());
    std::optional<Failure> failure;
    {
      FaultPlan plan(c.faults);
      failure = failure_of(
          [&] { varnhol::field_write(folder, 0, seen, research_target_offset, 0x0201); });
      EXPECT_TRUE(plan.all_fired());
    }
    Bytes after = before;
    if (after.size() < research_target_offset + 2) after.resize(research_target_offset + 2, 0);
    after[research_target_offset] = 0x01;
    after[research_target_offset + 1] = 0x02;
    if (c.written) {
      EXPECT_FALSE(failure) << failure->what();
      EXPECT_EQ(read_file(directory.slot_path(0)), after);
      continue;
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), c.kind) << failure->what();
    const std::string message = failure->what();
    EXPECT_EQ(message.ends_with(not_put_back + ")"), !c.put_back) << message;
    EXPECT_EQ(message.ends_with(not_synced + ")"), !c.synced) << message;
    const Bytes now = read_file(directory.slot_path(0));
    if (c.put_back) {
      EXPECT_EQ(now, before);
    } else {
      EXPECT_TRUE(now == before || now == after) << "a torn word or a changed length";
    }
  }
}

// The table fails exactly the call it names, without making it, and counts every call.
// The file system finds civil0.sve at CIVIL0.SVE; the name a slot file is shown by is the one
// its folder holds, whichever way it is opened, with the save directory as typed. Where the
// folder's entry cannot be had, the name is the one built.
TEST(SlotFileWindows, TheNameIsShownAsTheFolderStoresIt) {
  for (const std::string stored : {"civil0.sve", "Civil0.Sve", "CIVIL0.SVE"}) {
    SCOPED_TRACE(stored);
    TemporaryDirectory directory;
    write_file(directory.path() + "/" + stored, demo_save);
    const std::string save_directory = directory.save_directory();
    SaveFolder folder(save_directory);
    EXPECT_EQ(SlotFile::open(folder, 0).path(), save_directory + stored);
    EXPECT_EQ(SlotFile::open_existing(folder, 0)->path(), save_directory + stored);
    EXPECT_EQ(SlotFile::open_for_reading(folder, 0)->path(), save_directory + stored);
    for (const std::string_view call : {"FindFirstFileW", "FindClose"}) {
      FaultPlan plan({{call, 1, system_calls::unknown_error()}});
      const std::string shown = SlotFile::open_for_reading(folder, 0)->path();
      EXPECT_TRUE(plan.all_fired());
      EXPECT_EQ(shown,
                call == "FindClose" ? save_directory + stored : slot_file_name(save_directory, 0));
    }
    EXPECT_EQ(testing::listing(directory.path()), std::vector<std::string>{stored});
  }
  // A file created for a slot without one is named as built.
  TemporaryDirectory empty;
  SaveFolder folder(empty.save_directory());
  EXPECT_EQ(SlotFile::open(folder, 2).path(), slot_file_name(empty.save_directory(), 2));
}

TEST(SlotFileWindows, AFaultFailsExactlyItsCallWithoutMakingIt) {
  TemporaryDirectory directory;
  write_file(directory.slot_path(0), demo_save);
  SaveFolder folder(directory.save_directory());
  {
    const SeenFile seen = testing::seen_file(directory.save_directory(), 0);
    FaultPlan counting;
    varnhol::field_write(folder, 0, seen, difficulty_level_offset, 0x0B0A);
    EXPECT_EQ(counting.count("WriteFile"), 1);
    EXPECT_EQ(counting.count("FlushFileBuffers"), 1);
    EXPECT_EQ(counting.count("CloseHandle"), 1);
  }
  write_file(directory.slot_path(0), demo_save);
  const SeenFile seen = testing::seen_file(directory.save_directory(), 0);
  {
    FaultPlan plan({{"WriteFile", 1, system_calls::unknown_error()}});
    const auto failure =
        failure_of([&] { varnhol::field_write(folder, 0, seen, difficulty_level_offset, 0x0B0A); });
    expect_refusal(failure, Refusal{FailureKind::PathFileAccessError, ""}, directory.slot_path(0));
    EXPECT_TRUE(plan.all_fired());
  }
  EXPECT_EQ(read_file(directory.slot_path(0)), demo_save);
  EXPECT_THROW(FaultPlan({{"pwrite", 1, 5}}), std::invalid_argument);
}

}  // namespace
}  // namespace varnhol
