// The file layer's table of system calls: each platform's file code reaches the system only through
// it, and a FaultPlan fails exactly the call it names, as the system would, without making it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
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

// The file layer: every source of src/savefile/, and the line interface's files, which reach the
// saves only through it. A platform file holds its table of system calls between the lines
// "// System call table." and "// End of the system call table.", each entry named there as a
// string literal; outside a table, every call is one of the layer's own (declared in the file or
// in a header of the program that it includes) or stands on a short list of calls that reach no
// system.
const std::string table_begin = "// System call table.";
const std::string table_end = "// End of the system call table.";

struct PlatformTable {
  std::string path;  // from the source tree's top
  std::set<std::string> entries;
};

const std::vector<PlatformTable>& platform_tables() {
  static const std::vector<PlatformTable> tables{
      {"src/savefile/slot_file_posix.cpp",
       {"open", "fstat", "stat", "statx", "ioctl", "pread", "pwrite", "fcntl", "fsync", "ftruncate",
        "close", "opendir", "readdir", "closedir", "sigprocmask", "sigpending", "sigaction",
        "write"}},
      {"src/savefile/slot_file_windows.cpp",
       {"CreateFileW", "GetFileAttributesW", "GetFileType", "GetFileInformationByHandle",
        "GetFileInformationByHandleEx", "GetFileSizeEx", "ReadFile", "WriteFile",
        "FlushFileBuffers", "SetFileInformationByHandle", "CloseHandle", "FindFirstFileW",
        "FindClose", "SetConsoleCtrlHandler", "SetErrorMode"}},
  };
  return tables;
}

// What the layer may name besides its table's entries and its own names.
struct Allowed {
  std::set<std::string> headers;   // the system's and the library's, as #include <...> names them
  std::set<std::string> standard;  // std:: names: memory, strings, algorithms, the layer's lock
  std::set<std::string> plain;     // unqualified system functions that reach no system
  std::set<std::string> output;    // the line interface's report on standard output, no slot file
};

const Allowed& allowed() {
  static const Allowed names{
      {"algorithm", "array", "atomic", "cerrno", "csignal", "cstddef", "cstdint", "cstdio",
       "cstring", "exception", "functional", "memory", "mutex", "optional", "span", "stdexcept",
       "string", "string_view", "type_traits", "utility", "vector",
       // the platforms' own, for the table's calls
       "dirent.h", "fcntl.h", "linux/fs.h", "sys/ioctl.h", "sys/stat.h", "unistd.h", "windows.h"},
      {"std::all_of",
       "std::any_of",
       "std::array",
       "std::equal",
       "std::exception",
       "std::exchange",
       "std::find",
       "std::find_if",
       "std::function",
       "std::in_place",
       "std::int16_t",
       "std::int64_t",
       "std::uint16_t",
       "std::uint64_t",
       "std::size_t",
       "std::ptrdiff_t",
       "std::is_pointer_v",
       "std::is_same_v",
       "std::remove_reference_t",
       "std::invalid_argument",
       "std::logic_error",
       "std::memcpy",
       "std::memset",
       "std::min",
       "std::max",
       "std::move",
       "std::mutex",
       "std::unique_lock",
       "std::atomic",
       "std::defer_lock",
       "std::nullopt",
       "std::optional",
       "std::snprintf",
       "std::span",
       "std::stoi",
       "std::strerror",
       "std::string",
       "std::string::npos",
       "std::string_view",
       "std::to_string",
       "std::unique_ptr",
       "std::vector",
       "std::wstring"},
      // A signal set is filled in memory; a file mode is tested in memory; the thread's last
      // error and the system's words for it cannot fail an access.
      {"sigemptyset", "sigaddset", "sigismember", "S_ISREG", "S_ISDIR", "GetLastError",
       "SetLastError", "FormatMessageW", "LocalFree"},
      {"std::fwrite", "std::fflush", "::GetStdHandle", "::GetConsoleMode", "::WriteConsoleW"},
  };
  return names;
}

// The layer's files: the sources of src/savefile/ and the line interface's.
std::vector<std::string> layer_files() {
  std::vector<std::string> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VARNHOL_SOURCE_DIR) + "/src/savefile")) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".cpp") || name.ends_with(".hpp")) files.push_back("src/savefile/" + name);
  }
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VARNHOL_SOURCE_DIR) + "/src/shell")) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("line_interface")) files.push_back("src/shell/" + name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool is_output_file(const std::string& path) { return path.starts_with("src/shell/"); }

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
      for (std::size_t j = i; j < end; ++j) {
        if (code[j] != '\n') code[j] = ' ';
      }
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

struct Token {
  std::string text;
  int line;
};

bool is_name(const std::string& token) {
  return !token.empty() && (std::isalpha(static_cast<unsigned char>(token[0])) || token[0] == '_');
}

// The names, "::", "->" and single marks of `code`, preprocessor lines left out.
std::vector<Token> tokens_of(const std::string& code, int first_line) {
  std::vector<Token> tokens;
  std::istringstream lines(code);
  int number = first_line;
  for (std::string line; std::getline(lines, line); ++number) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '#') continue;
    for (std::size_t i = 0; i < line.size();) {
      const auto c = static_cast<unsigned char>(line[i]);
      if (std::isspace(c)) {
        ++i;
      } else if (std::isalnum(c) || c == '_') {
        std::size_t end = i;
        while (end < line.size() &&
               (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) {
          ++end;
        }
        tokens.push_back({line.substr(i, end - i), number});
        i = end;
      } else if (line.compare(i, 2, "::") == 0 || line.compare(i, 2, "->") == 0) {
        tokens.push_back({line.substr(i, 2), number});
        i += 2;
      } else {
        tokens.push_back({std::string(1, line[i]), number});
        ++i;
      }
    }
  }
  return tokens;
}

// Words after which a name is used, not declared.
const std::set<std::string> using_words{"return", "else", "case",      "throw", "new",
                                        "delete", "do",   "co_return", "goto",  "sizeof",
                                        "not",    "and",  "or"};
// Words followed by a parenthesis that call nothing.
const std::set<std::string> keywords{
    "if", "for", "while", "switch", "return", "sizeof", "alignof", "alignas", "decltype", "catch",
    "static_assert", "noexcept", "requires", "static_cast", "reinterpret_cast", "const_cast",
    "dynamic_cast", "typeid", "operator", "explicit", "throw", "constexpr",
    // function types, as std::function<void()> names them
    "void", "bool", "int", "char"};

// The names that `tokens` declare: a name right after a type (a name, a closing template bracket,
// or a pointer or reference mark behind one).
bool after_a_type(const std::vector<Token>& tokens, std::size_t i) {
  const auto type_end = [](const std::string& token) {
    return (is_name(token) && using_words.count(token) == 0) || token == ">";
  };
  if (i < 1) return false;
  const std::string& before = tokens[i - 1].text;
  // A pointer's or reference's, and a pointer to a function: "(*name)".
  if (before == "*" || before == "&") {
    return i >= 2 && (type_end(tokens[i - 2].text) || (before == "*" && tokens[i - 2].text == "("));
  }
  return type_end(before);
}

// Without `members`, only those outside a class's body: another layer's member functions are
// called through their objects, and may share a name with the system's (Grid's write).
void add_declared(const std::vector<Token>& tokens, bool members, std::set<std::string>& declared) {
  std::vector<bool> class_bodies;  // for each open brace, whether it opens a class's body
  bool class_head = false;         // "struct", "class" or "union" since the last ; { or }
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i].text;
    if (token == "struct" || token == "class" || token == "union") {
      class_head = !(i >= 1 && tokens[i - 1].text == "enum");
    } else if (token == "{") {
      class_bodies.push_back(class_head);
      class_head = false;
    } else if (token == "}") {
      if (!class_bodies.empty()) class_bodies.pop_back();
      class_head = false;
    } else if (token == ";") {
      class_head = false;
    }
    const bool in_class =
        std::find(class_bodies.begin(), class_bodies.end(), true) != class_bodies.end();
    if (is_name(token) && after_a_type(tokens, i) && (members || !in_class)) {
      declared.insert(token);
    }
  }
}

// The program's headers that `text` includes, and theirs.
void add_included(const std::string& text, std::set<std::string>& headers) {
  const std::regex include(R"re(#include\s+"([\w/.]+)")re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), include);
       it != std::sregex_iterator(); ++it) {
    const std::string header = "src/" + (*it)[1].str();
    if (!headers.insert(header).second) continue;
    add_included(source_text(header), headers);
  }
}

// The lines of a layer file, `text` as `path` would hold it, that reach past the table: each as
// "line: what".
std::vector<std::string> unknown_calls(const std::string& path, const std::string& text) {
  std::vector<std::string> found;
  const auto line_of = [&](std::size_t at) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
  };
  // The headers it includes.
  const std::regex system_include(R"(#include\s+<([\w/.]+)>)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), system_include);
       it != std::sregex_iterator(); ++it) {
    if (allowed().headers.count((*it)[1].str()) == 0) {
      found.push_back(std::to_string(line_of(static_cast<std::size_t>(it->position()))) +
                      ": includes <" + (*it)[1].str() + ">");
    }
  }
  // The code outside its table of system calls.
  std::vector<Token> tokens;
  const std::size_t begin = text.find(table_begin);
  const std::size_t end = text.find(table_end);
  if (begin != std::string::npos && end != std::string::npos && begin < end) {
    tokens = tokens_of(code_only(text.substr(0, begin)), 1);
    const std::vector<Token> after = tokens_of(code_only(text.substr(end)), line_of(end));
    tokens.insert(tokens.end(), after.begin(), after.end());
  } else {
    tokens = tokens_of(code_only(text), 1);
  }
  // The layer's own names, but for the system's own names that its tables give.
  std::set<std::string> declared;
  add_declared(tokens_of(code_only(text), 1), true, declared);
  std::set<std::string> headers;
  add_included(text, headers);
  for (const std::string& header : headers) {
    const bool layers_own = header.starts_with("src/savefile/") || is_output_file(header);
    add_declared(tokens_of(code_only(source_text(header)), 1), layers_own, declared);
  }
  for (const PlatformTable& table : platform_tables()) {
    for (const std::string& entry : table.entries) declared.erase(entry);
  }

  const auto name_at = [&](std::size_t i) {
    return i < tokens.size() && is_name(tokens[i].text) ? tokens[i].text : std::string();
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!is_name(tokens[i].text)) continue;
    const bool qualified = i >= 1 && tokens[i - 1].text == "::";
    const bool called = i + 1 < tokens.size() && tokens[i + 1].text == "(";
    const bool continues = i + 1 < tokens.size() && tokens[i + 1].text == "::";
    const std::string where = std::to_string(tokens[i].line) + ": ";
    if (qualified) {
      if (continues) continue;  // judged with its last part
      // The whole name, back to its first part.
      std::string whole = tokens[i].text;
      std::size_t first = i;
      while (first >= 2 && tokens[first - 1].text == "::" && !name_at(first - 2).empty() &&
             using_words.count(tokens[first - 2].text) == 0) {
        first -= 2;
        whole = tokens[first].text + "::" + whole;
      }
      const bool global = first >= 1 && tokens[first - 1].text == "::" &&
                          (first < 2 || tokens[first - 2].text != ">");
      if (global) {
        whole = "::" + whole;
        if (!(is_output_file(path) && allowed().output.count(whole) != 0)) {
          found.push_back(where + whole);
        }
      } else if (tokens[first].text == "std") {
        if (allowed().standard.count(whole) == 0 &&
            !(is_output_file(path) && allowed().output.count(whole) != 0)) {
          found.push_back(where + whole);
        }
      } else if (declared.count(tokens[first].text) == 0) {
        found.push_back(where + whole);  // a name of another library
      }
      continue;
    }
    if (continues || !called) continue;
    const std::string before = i >= 1 ? tokens[i - 1].text : std::string();
    if (before == "." || before == "->") continue;  // a member of one of the layer's objects
    if (after_a_type(tokens, i)) continue;          // a declaration of the layer's own
    const std::string& name = tokens[i].text;
    if (keywords.count(name) != 0 || declared.count(name) != 0 ||
        allowed().plain.count(name) != 0) {
      continue;
    }
    found.push_back(where + name);
  }
  return found;
}

// The entries that a platform file's table names, once each.
std::multiset<std::string> table_entries(const std::string& text) {
  const std::size_t begin = text.find(table_begin);
  const std::size_t end = text.find(table_end);
  std::multiset<std::string> entries;
  if (begin == std::string::npos || end == std::string::npos || end < begin) return entries;
  const std::string table = text.substr(begin, end - begin);
  const std::regex entry(R"re(\{\s*"(\w+)",)re");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), entry);
       it != std::sregex_iterator(); ++it) {
    entries.insert((*it)[1]);
  }
  return entries;
}

TEST(SystemCallTable, EveryCallOfTheFileLayerIsATableEntryOrReachesNoSystem) {
  const std::vector<std::string> files = layer_files();
  ASSERT_GT(files.size(), 5U);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::string text = source_text(path);
    ASSERT_FALSE(text.empty()) << "cannot read " << path;
    const auto table = std::find_if(platform_tables().begin(), platform_tables().end(),
                                    [&](const PlatformTable& row) { return row.path == path; });
    const std::multiset<std::string> entries = table_entries(text);
    if (table == platform_tables().end()) {
      EXPECT_EQ(text.find(table_begin), std::string::npos) << "a table no row knows";
    } else {
      // The table holds exactly its entries, each named once.
      EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), table->entries);
      EXPECT_EQ(entries.size(), table->entries.size()) << "an entry is named twice";
    }
    EXPECT_EQ(unknown_calls(path, text), std::vector<std::string>{});
  }
}

// The scan flags a call of the system written anywhere into the layer, by whatever way it is
// named; what the table and the layer's own code call passes.
TEST(SystemCallTable, TheScanFlagsEveryWayOfReachingTheSystem) {
  struct Case {
    const char* file;
    const char* line;
    const char* flagged;  // what the scan must name; empty: nothing
  };
  const Case cases[] = {
      {"src/savefile/field_access.cpp",
       "void peek(const char* name) { std::fclose(std::fopen(name, \"rb\")); }", "std::fopen"},
      {"src/savefile/slot_file_posix.cpp",
       "int peek(const char* name) { return ::open(name, O_RDONLY); }", "::open"},
      {"src/savefile/slot_file_posix.cpp",
       "int peek(int fd) { return posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); }",
       "posix_fadvise"},
      {"src/savefile/slot_file_posix.cpp", "int peek(const char* name) { return open(name, 0); }",
       "open"},
      {"src/shell/line_interface.cpp",
       "bool peek(const std::string& name) { return std::filesystem::exists(name); }",
       "std::filesystem::exists"},
      {"src/savefile/slot_file_windows.cpp",
       "HANDLE peek(LPCSTR name) { return CreateFileA(name, GENERIC_READ, 0, nullptr, "
       "OPEN_EXISTING, 0, nullptr); }",
       "CreateFileA"},
      {"src/savefile/slot_file.cpp", "#include <fstream>", "<fstream>"},
      {"src/savefile/slot_file.cpp", "bool peek(const char* name) { return boost::exists(name); }",
       "boost::exists"},
      {"src/shell/line_interface_posix.cpp", "int peek(int fd) { return ::write(fd, \"\", 0); }",
       "::write"},
      // A name that another layer's class uses for a member of its own is still the system's.
      {"src/shell/line_interface.cpp", "long peek(int fd) { return write(fd, \"\", 0); }", "write"},
      // The layer's own calls, and those of the table.
      {"src/savefile/slot_file_posix.cpp",
       "int peek(int fd, void* b) { return static_cast<int>(calls.pread(fd, b, 2, 0)); }", ""},
      {"src/savefile/field_access.cpp",
       "void peek(unsigned char* b) { std::memset(b, 0, 2); std::to_string(2); }", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.line);
    const std::string text = source_text(c.file);
    ASSERT_FALSE(text.empty());
    const std::string written = text + c.line + "\n";
    const std::vector<std::string> found = unknown_calls(c.file, written);
    const std::string last_line = std::to_string(std::count(written.begin(), written.end(), '\n'));
    if (std::string(c.flagged).empty()) {
      EXPECT_EQ(found, std::vector<std::string>{});
    } else {
      EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& what) {
        return what.starts_with(last_line + ": ") && what.find(c.flagged) != std::string::npos;
      })) << ::testing::PrintToString(found);
    }
  }
}

// The scan above reads the file this build compiled: its table's names are those of one row.
TEST(SystemCallTable, TheProgramsTableIsOneScannedFilesTable) {
  const auto names = system_calls::call_names();
  const std::set<std::string> built(names.begin(), names.end());
  EXPECT_EQ(built.size(), names.size()) << "a name is given twice";
  const bool one_row = std::any_of(
      platform_tables().begin(), platform_tables().end(), [&](const PlatformTable& row) {
        return std::includes(row.entries.begin(), row.entries.end(), built.begin(), built.end());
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

// A short transfer moves one byte of two; the write makes the call again for the rest, and the
// word goes in whole.
TEST(SystemCallTable, AShortTransferMovesHalfAndTheRestIsMovedAgain) {
  TemporaryDirectory directory;
  const Bytes before = testing::filler_save(7);
  write_file(directory.slot_path(0), before);
  SaveFolder folder(directory.save_directory());
  const SeenFile seen = testing::seen_file(directory.save_directory(), 0);
  {
    FaultPlan plan({{"pwrite", 1, 0, {}, true}});
    field_write(folder, 0, seen, difficulty_level_offset, 0x0403);
    EXPECT_EQ(plan.count("pwrite"), 2);
  }
  Bytes expected = before;
  expected[difficulty_level_offset] = 3;
  expected[difficulty_level_offset + 1] = 4;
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
  EXPECT_THROW(FaultPlan({{"read", 1, EIO}}), std::invalid_argument);
  FaultPlan plan;
  EXPECT_THROW(plan.count("lseek"), std::invalid_argument);
  EXPECT_THROW(FaultPlan(), std::logic_error);
  EXPECT_EQ(plan.count("pread"), 0);
}

}  // namespace
}  // namespace varnhol
