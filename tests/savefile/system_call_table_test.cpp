// The file layer's table of system calls: each platform's file code reaches the system only through
// it, and a FaultPlan fails exactly the call it names, as the system would, without making it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "demo_saves.hpp"
#include "savefile/field_access.hpp"
#include "savefile/slot_file.hpp"
#include "savefile/system_calls.hpp"
#include "savefile_helpers.hpp"
#include "slot_files.hpp"

namespace varnhol {
namespace {

using demo::read_file;
using demo::write_file;
using system_calls::FaultPlan;
using testing::Bytes;
using testing::TemporaryDirectory;

// A platform's file code and its table. The table is what stands between the lines
// "// System call table." and "// End of the system call table."; its entries are named there as
// string literals. `other_calls` are the system's functions that the file must not call either.
struct PlatformFile {
  std::string path;  // from the source tree's top
  std::set<std::string> table;
  std::vector<std::string> other_calls;
};

const std::vector<PlatformFile>& platform_files() {
  static const std::vector<PlatformFile> files{
      {"src/savefile/slot_file_posix.cpp",
       {"open", "fstat", "stat", "statx", "ioctl", "pread", "pwrite", "fcntl", "fsync", "ftruncate",
        "close", "opendir", "readdir", "closedir", "sigprocmask", "sigaction"},
       {"read",      "write",    "lseek",           "lstat",  "fstatat", "fdatasync", "openat",
        "creat",     "truncate", "unlink",          "rename", "mkdir",   "dup",       "dup2",
        "fdopendir", "scandir",  "pthread_sigmask", "signal", "raise",   "kill",      "mmap"}},
      {"src/savefile/slot_file_windows.cpp",
       {"CreateFileW", "GetFileAttributesW", "GetFileType", "GetFileInformationByHandle",
        "GetFileInformationByHandleEx", "GetFileSizeEx", "ReadFile", "WriteFile",
        "FlushFileBuffers", "SetFileInformationByHandle", "CloseHandle", "SetConsoleCtrlHandler",
        "SetErrorMode"},
       {"CreateFileA", "CreateFile2", "ReadFileEx", "WriteFileEx", "SetEndOfFile", "SetFilePointer",
        "SetFilePointerEx", "GetFileSize", "GetFileAttributesExW", "LockFileEx", "UnlockFileEx",
        "DeleteFileW", "MoveFileExW", "ReplaceFileW", "DeviceIoControl", "NtWriteFile",
        "NtReadFile", "MultiByteToWideChar", "WideCharToMultiByte"}},
  };
  return files;
}

std::string source_text(const std::string& path) {
  std::ifstream in(std::string(VARNHOL_SOURCE_DIR) + "/" + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text with comments, string literals and character literals blanked.
std::string code_only(const std::string& text) {
  std::string code = text;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code.compare(i, 2, "//") == 0) {
      while (i < code.size() && code[i] != '\n') code[i++] = ' ';
    } else if (code.compare(i, 2, "/*") == 0) {
      const std::size_t end = std::min(code.find("*/", i + 2), code.size() - 2) + 2;
      std::fill(code.begin() + static_cast<std::ptrdiff_t>(i),
                code.begin() + static_cast<std::ptrdiff_t>(end), ' ');
      i = end - 1;
    } else if (code[i] == '"' || code[i] == '\'') {
      const char quote = code[i];
      for (++i; i < code.size() && code[i] != quote; ++i) {
        if (code[i] == '\\') code[i++] = ' ';
        code[i] = ' ';
      }
    }
  }
  return code;
}

// Each line of `code` that calls the system other than through the table: a call of a function at
// global scope (::name), or of one of `names` unqualified.
std::vector<std::string> calls_outside(const std::string& code, const std::set<std::string>& names,
                                       int first_line) {
  std::string alternatives;
  for (const std::string& name : names) alternatives += (alternatives.empty() ? "" : "|") + name;
  const std::regex global_call(R"((^|[^\w:>])::\w+\s*\()");
  const std::regex named_call("(^|[^\\w.>:])(" + alternatives + ")\\s*\\(");
  std::vector<std::string> found;
  std::istringstream lines(code);
  int number = first_line;
  for (std::string line; std::getline(lines, line); ++number) {
    if (std::regex_search(line, global_call) || std::regex_search(line, named_call)) {
      found.push_back(std::to_string(number) + ": " + line);
    }
  }
  return found;
}

TEST(SystemCallTable, NoPlatformFileCallsTheSystemOutsideItsTable) {
  const std::string begin = "// System call table.";
  const std::string end = "// End of the system call table.";
  for (const PlatformFile& file : platform_files()) {
    SCOPED_TRACE(file.path);
    const std::string text = source_text(file.path);
    ASSERT_FALSE(text.empty()) << "cannot read " << file.path;
    const std::size_t table_begin = text.find(begin);
    const std::size_t table_end = text.find(end);
    ASSERT_NE(table_begin, std::string::npos);
    ASSERT_NE(table_end, std::string::npos);
    ASSERT_LT(table_begin, table_end);

    // The table holds exactly its entries, each named once.
    const std::string table = text.substr(table_begin, table_end - table_begin);
    const std::regex entry(R"re(\{\s*"(\w+)",)re");
    std::multiset<std::string> entries;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), entry);
         it != std::sregex_iterator(); ++it) {
      entries.insert((*it)[1]);
    }
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), file.table);
    EXPECT_EQ(entries.size(), file.table.size()) << "an entry is named twice";

    std::set<std::string> forbidden = file.table;
    forbidden.insert(file.other_calls.begin(), file.other_calls.end());
    const auto line_of = [&](std::size_t at) {
      return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
    };
    const std::string before = code_only(text.substr(0, table_begin));
    const std::string after = code_only(text.substr(table_end));
    std::vector<std::string> found = calls_outside(before, forbidden, 1);
    const std::vector<std::string> found_after =
        calls_outside(after, forbidden, line_of(table_end));
    found.insert(found.end(), found_after.begin(), found_after.end());
    EXPECT_EQ(found, std::vector<std::string>{});
  }
}

// The scan above reads the file this build compiled: its table's names are those of one row.
TEST(SystemCallTable, TheProgramsTableIsOneScannedFilesTable) {
  const auto names = system_calls::call_names();
  const std::set<std::string> built(names.begin(), names.end());
  EXPECT_EQ(built.size(), names.size()) << "a name is given twice";
  const bool one_row =
      std::any_of(platform_files().begin(), platform_files().end(), [&](const PlatformFile& file) {
        return std::includes(file.table.begin(), file.table.end(), built.begin(), built.end());
      });
  EXPECT_TRUE(one_row);
  const auto known = system_calls::known_errors();
  EXPECT_EQ(std::count(known.begin(), known.end(), system_calls::unknown_error()), 0);
  EXPECT_EQ(std::set<int>(known.begin(), known.end()).size(), known.size());
}

// A fault fails exactly the nth call of its entry, with its error, and the call is not made: the
// write that it fails changes nothing. Calls are counted while the plan lives, and only then.
TEST(SystemCallTable, AFaultFailsExactlyItsCallWithoutMakingIt) {
  TemporaryDirectory directory;
  const Bytes before = testing::filler_save(7);
  write_file(directory.slot_path(0), before);
  SaveFolder folder(directory.save_directory());
  SeenFile seen = testing::seen_file(directory.save_directory(), 0);

  int writes_of_a_field_write = 0;
  {
    FaultPlan counting;
    field_write(folder, 0, seen, difficulty_level_offset, 3);
    writes_of_a_field_write = counting.count("pwrite");
    EXPECT_GE(counting.count("open"), 1);
    EXPECT_GE(counting.count("close"), 1);
    EXPECT_TRUE(counting.all_fired());
  }
  EXPECT_EQ(writes_of_a_field_write, 1);
  write_file(directory.slot_path(0), before);
  seen = testing::seen_file(directory.save_directory(), 0);  // the file as it is now

  {
    FaultPlan plan({{"pwrite", 1, EIO}});
    const auto failure =
        testing::failure_of([&] { field_write(folder, 0, seen, difficulty_level_offset, 4); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(std::string(failure->what()),
              "Path/File access error: " + directory.slot_path(0) + " (Input/output error)");
    EXPECT_TRUE(plan.all_fired());
  }
  EXPECT_EQ(read_file(directory.slot_path(0)), before);
  seen = testing::seen_file(directory.save_directory(), 0);

  {
    FaultPlan later({{"pwrite", 2, EIO}});  // a field write makes only one
    field_write(folder, 0, seen, difficulty_level_offset, 4);
    EXPECT_FALSE(later.all_fired());
  }
  Bytes expected = before;
  expected[difficulty_level_offset] = 4;
  expected[difficulty_level_offset + 1] = 0;
  EXPECT_EQ(read_file(directory.slot_path(0)), expected);
}

// The save directory's folder test is one call of the table; what the system cannot answer is no
// folder, so the text is used as typed and the first access reports what stands in its way.
TEST(SystemCallTable, TheFolderTestIsOneCallAndAFailureIsNoFolder) {
  TemporaryDirectory directory;
  {
    FaultPlan counting;
    EXPECT_TRUE(names_existing_folder(directory.path()));
    EXPECT_EQ(counting.count("stat"), 1);
  }
  for (const int error : {EIO, EACCES, ENOMEM}) {
    FaultPlan plan({{"stat", 1, error}});
    EXPECT_FALSE(names_existing_folder(directory.path())) << error;
    EXPECT_TRUE(plan.all_fired());
  }
  {
    FaultPlan interrupted({{"stat", 1, EINTR}});  // made again, as every interrupted call
    EXPECT_TRUE(names_existing_folder(directory.path()));
    EXPECT_EQ(interrupted.count("stat"), 2);
  }
}

TEST(SystemCallTable, APlanNamesOnlyEntriesOfTheTableAndLivesAlone) {
  EXPECT_THROW(FaultPlan({{"write", 1, EIO}}), std::invalid_argument);
  FaultPlan plan;
  EXPECT_THROW(plan.count("lseek"), std::invalid_argument);
  EXPECT_THROW(FaultPlan(), std::logic_error);
  EXPECT_EQ(plan.count("pread"), 0);
}

}  // namespace
}  // namespace varnhol
