// The line interface on the files the screens meet (missing, lower-case, damaged, special,
// refused) and as the real program, on pipes and without a terminal.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "json_reader.hpp"
#include "processes.hpp"
#include "savefile/system_calls.hpp"
#include "shell/line_interface.hpp"
#include "slot_files.hpp"

namespace varnhol {
namespace {

using system_calls::FaultPlan;
using testing::ChildRun;
using testing::Stream;
using testing::TemporaryDirectory;

demo::SaveFields fields(std::int16_t player, std::int16_t level, std::int16_t research) {
  demo::SaveFields save;
  save.player_civilization = player;
  save.difficulty_level = level;
  save.research_target = research;
  save.civilizations[1] = {"Hammurabi", "Babylonians", 340};
  save.civilizations[3] = {"Ramesses", "Egyptians", 4660};
  return save;
}

// Every name in the folder with its modification time, and the bytes of the regular files.
struct FolderState {
  std::map<std::string, std::filesystem::file_time_type> times;
  std::map<std::string, std::vector<unsigned char>> bytes;
  friend bool operator==(const FolderState&, const FolderState&) = default;
};

FolderState folder_state(const std::string& path) {
  FolderState state;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    const std::string name = entry.path().filename().string();
    state.times[name] =
        std::filesystem::symlink_status(entry.path()).type() == std::filesystem::file_type::symlink
            ? std::filesystem::file_time_type{}
            : std::filesystem::last_write_time(entry.path());
    if (entry.is_regular_file() && (::access(entry.path().c_str(), R_OK) == 0)) {
      state.bytes[name] = demo::read_file(entry.path().string());
    }
  }
  return state;
}

// Watches a folder for anything that creates, writes or closes a file opened for writing there.
class WriteWatch {
 public:
  explicit WriteWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) {
      ::inotify_add_watch(fd_, folder.c_str(),
                          IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO);
    }
  }
  ~WriteWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;
  bool watching() const { return fd_ >= 0; }
  // The events since the watch began, by the names they concern.
  std::vector<std::string> events() const {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        names.emplace_back(event->len > 0 ? event->name : "");
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int fd_;
};

void make_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
  ::close(fd);
}

struct FolderCase {
  const char* what;
  // Makes the folder's slot files.
  void (*make)(const TemporaryDirectory& directory);
  int status;
  std::string lines;  // after the header; {dir} is the save directory
};

std::string with_path(std::string text, const std::string& path) {
  if (const auto at = text.find("{path}"); at != std::string::npos) text.replace(at, 6, path);
  return text;
}

std::string with_folder(std::string text, const std::string& folder) {
  for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
    text.replace(at, 5, folder);
  }
  return text;
}

void write(const TemporaryDirectory& d, const std::string& name, const demo::SaveFields& save) {
  demo::write_file(d.save_directory() + name, demo::make_save(save, 7));
}

const FolderCase folder_cases[] = {
    {"missing and lower-case slot files",
     [](const TemporaryDirectory& d) {
       write(d, "CIVIL0.SVE", fields(1, 1, 5));
       write(d, "civil1.sve", fields(3, 3, 42));
       write(d, "Civil3.Sve", fields(3, 4, 1));
     },
     0,
     "0\tCIVIL0.SVE\tLord\tHammurabi\tBabylonians\t340\tMonarchy\n"
     "1\tcivil1.sve\tKing\tRamesses\tEgyptians\t4660\tPottery\n"
     "2\t-\tno slot file\n"
     "3\tCivil3.Sve\tEmporer\tRamesses\tEgyptians\t4660\tCode of Laws\n"},
    {"damaged slots among good ones",
     [](const TemporaryDirectory& d) {
       write(d, "CIVIL0.SVE", fields(9, 1, 5));
       write(d, "CIVIL1.SVE", fields(3, 3, 42));
       write(d, "CIVIL2.SVE", fields(1, 5, 5));
       write(d, "CIVIL3.SVE", fields(-1, 0, 0));
     },
     1,
     "0\tCIVIL0.SVE\tSubscript out of range: {dir}CIVIL0.SVE (player civilization 9)\n"
     "1\tCIVIL1.SVE\tKing\tRamesses\tEgyptians\t4660\tPottery\n"
     "2\tCIVIL2.SVE\tSubscript out of range: {dir}CIVIL2.SVE (difficulty level 5)\n"
     "3\tCIVIL3.SVE\tSubscript out of range: {dir}CIVIL3.SVE (player civilization -1)\n"},
    {"special files at the slots' names",
     [](const TemporaryDirectory& d) {
       ASSERT_EQ(::mkfifo((d.save_directory() + "CIVIL0.SVE").c_str(), 0644), 0);
       std::filesystem::create_directory(d.save_directory() + "CIVIL1.SVE");
       make_socket(d.save_directory() + "CIVIL2.SVE");
       std::filesystem::create_symlink("/dev/null", d.save_directory() + "CIVIL3.SVE");
     },
     1,
     "0\tCIVIL0.SVE\tPath/File access error: {dir}CIVIL0.SVE (not a regular file)\n"
     "1\tCIVIL1.SVE\tPath/File access error: {dir}CIVIL1.SVE (not a regular file)\n"
     "2\tCIVIL2.SVE\tPath/File access error: {dir}CIVIL2.SVE (not a regular file)\n"
     "3\tCIVIL3.SVE\tPath/File access error: {dir}CIVIL3.SVE (not a regular file)\n"},
    // An empty save file is a slot of zeros, as the overview shows it.
    {"an empty slot file and a dangling link",
     [](const TemporaryDirectory& d) {
       demo::write_file(d.save_directory() + "CIVIL0.SVE", {});
       std::filesystem::create_symlink("gone", d.save_directory() + "CIVIL1.SVE");
     },
     1,
     "0\tCIVIL0.SVE\tChief\t\t\t0\t\n"
     "1\tCIVIL1.SVE\tPath not found: {dir}CIVIL1.SVE (No such file or directory)\n"
     "2\t-\tno slot file\n"
     "3\t-\tno slot file\n"},
};

TEST(LineListFiles, EachSlotIsALineAndNothingIsMadeOrWritten) {
  std::setlocale(LC_ALL, "C");
  for (const FolderCase& c : folder_cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    c.make(directory);
    const FolderState before = folder_state(directory.path());
    WriteWatch watch(directory.path());
    ASSERT_TRUE(watch.watching());
    const LineAnswer answer =
        answer_line_command(CommandWords::of_arguments({"--list", directory.save_directory()}));
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.output,
              "slot\tfile\tdifficulty\tleader\tcivilization\ttreasury\tdiscovering\n" +
                  with_folder(c.lines, directory.save_directory()));
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(folder_state(directory.path()), before);
    EXPECT_EQ(watch.events(), std::vector<std::string>{}) << "a file was made or opened to write";
  }
}

// In the C locale (ASCII only), as on the screens.
TEST(LineListFiles, NamesOutsideTheLocalesCharacterSetShowAsQuestionMarks) {
  std::setlocale(LC_ALL, "C");
  TemporaryDirectory directory;
  demo::SaveFields save = fields(1, 1, 5);
  save.civilizations[1].leader_name = "M\x82n\x82lik";
  write(directory, "CIVIL0.SVE", save);
  const LineAnswer answer =
      answer_line_command(CommandWords::of_arguments({"--list", directory.save_directory()}));
  EXPECT_EQ(answer.status, 0);
  EXPECT_NE(answer.output.find("0\tCIVIL0.SVE\tLord\tM?n?lik\tBabylonians\t340\tMonarchy\n"),
            std::string::npos)
      << answer.output;
}

// A slot the listing shows as damaged is refused by --set with the listing's own message, for an
// edit the screens offer and for the treasury, whose word the player civilization selects.
TEST(LineSetFiles, ADamagedSlotIsRefusedAsTheListingShowsIt) {
  std::setlocale(LC_ALL, "C");
  TemporaryDirectory directory;
  folder_cases[1].make(directory);
  const FolderState before = folder_state(directory.path());
  const std::string folder = directory.save_directory();
  const std::string listing =
      answer_line_command(CommandWords::of_arguments({"--list", folder})).output;
  for (const int slot : {0, 2, 3}) {
    for (const std::string assignment : {"treasury=5", "difficulty=1"}) {
      SCOPED_TRACE("slot " + std::to_string(slot) + " " + assignment);
      const LineAnswer answer = answer_line_command(
          CommandWords::of_arguments({"--set", std::to_string(slot), assignment, folder}));
      EXPECT_EQ(answer.status, 1);
      EXPECT_EQ(answer.output, "");
      EXPECT_NE(listing.find(std::to_string(slot) + "\tCIVIL" + std::to_string(slot) + ".SVE\t" +
                             answer.error + "\n"),
                std::string::npos)
          << answer.error;
      EXPECT_EQ(folder_state(directory.path()), before);
    }
  }
}

// --set reads and writes only the slot's own file, whatever its letter case, and needs nothing
// of the others; one watch sees the single file written.
TEST(LineSetFiles, OnlyTheSlotsOwnFileIsWritten) {
  TemporaryDirectory directory;
  write(directory, "civil2.sve", fields(1, 1, 5));
  ::mkfifo((directory.save_directory() + "CIVIL0.SVE").c_str(), 0644);
  WriteWatch watch(directory.path());
  ASSERT_TRUE(watch.watching());
  const LineAnswer answer = answer_line_command(
      CommandWords::of_arguments({"--set", "2", "difficulty=Prince", directory.save_directory()}));
  EXPECT_EQ(answer.status, 0) << answer.error;
  EXPECT_EQ(answer.output, "slot 2 difficulty: Lord -> Prince\n");
  for (const std::string& name : watch.events()) EXPECT_EQ(name, "civil2.sve");
  EXPECT_EQ(testing::listing(directory.path()),
            (std::vector<std::string>{"CIVIL0.SVE", "civil2.sve"}));
  EXPECT_EQ(demo::read_file(directory.save_directory() + "civil2.sve")[10], 2);
}

// --set opens the slot file once, for reading and writing, and writes through that open only while
// the file is as it read it, and says so where the name no longer holds the file written.
TEST(LineSetFiles, OneOpenFromTheReadToTheWrite) {
  const std::string changed =
      "Path/File access error: {path} (the file or its attributes were changed by another "
      "program since it was read)";
  const std::string went_into =
      "Path/File access error: {path} (the edit went into a file that another program replaced "
      "or removed meanwhile)";
  struct Case {
    const char* what;
    const char* assignment;
    std::vector<FaultPlan::Fault> faults;  // given the slot file's path through `path_of`
    std::function<void(const std::string& path)> meanwhile;
    std::string_view meanwhile_call;  // the call before which `meanwhile` acts
    int meanwhile_nth;
    int status;
    std::string said;     // output or error; {path} is the slot file
    std::uint8_t stored;  // the difficulty level the file read then holds
  };
  const auto set_level = [](std::uint8_t level) {
    return [level](const std::string& path) {
      auto bytes = demo::read_file(path);
      bytes[10] = level;
      demo::write_file(path, bytes);
    };
  };
  const Case cases[] = {
      {"nothing else happens",
       "difficulty=King",
       {},
       {},
       "",
       0,
       0,
       "slot 2 difficulty: Lord -> King\n",
       3},
      // The state the write compares with is the one the read noted (the second fstat).
      {"the game saves another level after the read",
       "difficulty=King",
       {},
       set_level(4),
       "fstat",
       3,
       1,
       changed,
       4},
      {"only the mode changes after the read",
       "difficulty=King",
       {},
       [](const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0600), 0); },
       "fstat",
       3,
       1,
       changed,
       1},
      {"the name is removed during the write",
       "difficulty=King",
       {},
       [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); },
       "fsync",
       1,
       1,
       went_into,
       3},
      {"another file is renamed over the name during the write",
       "difficulty=King",
       {},
       [](const std::string& path) {
         demo::write_file(path + ".new", demo::make_save(fields(1, 1, 5), 9));
         ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
       },
       "fsync",
       1,
       1,
       went_into,
       3},
      // Refused for reading and writing, the file is read through a read-only open.
      {"a read-only file already holding the value",
       "difficulty=Lord",
       {{"open", 2, EACCES}},
       {},
       "",
       0,
       0,
       "slot 2 difficulty: already Lord, nothing written\n",
       1},
      {"a read-only file refuses the write with its own refusal",
       "difficulty=King",
       {{"open", 2, EACCES}},
       {},
       "",
       0,
       1,
       "Path/File access error: {path} (Permission denied)",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    write(directory, "civil2.sve", fields(1, 1, 5));
    const std::string path = directory.save_directory() + "civil2.sve";
    // The file read, under a second name that no program touches: what the word went into.
    const std::string kept = directory.path() + "/kept";
    ASSERT_EQ(::link(path.c_str(), kept.c_str()), 0);
    std::vector<FaultPlan::Fault> faults = c.faults;
    if (c.meanwhile)
      faults.push_back({c.meanwhile_call, c.meanwhile_nth, 0, [&] { c.meanwhile(path); }});
    LineAnswer answer;
    int opens = 0;
    int listings = 0;
    {
      FaultPlan plan(faults);
      answer = answer_line_command(
          CommandWords::of_arguments({"--set", "2", c.assignment, directory.save_directory()}));
      EXPECT_TRUE(plan.all_fired());
      opens = plan.count("open");
      listings = plan.count("opendir");
    }
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(c.status == 0 ? answer.output : answer.error, with_path(c.said, path));
    EXPECT_EQ(demo::read_file(kept)[10], c.stored);
    // The exact name, then the lower-case one the one listing found, and only the read-write
    // open where the system grants it.
    EXPECT_EQ(opens, c.faults.empty() ? 2 : 3);
    EXPECT_EQ(listings, 1);
  }
}

// A save in an overlay's lower layer: the one open for reading and writing copies it up before it
// is read, so the file read is the file written (a read-only read, then an open for writing, would
// meet the copy, born later, and refuse it).
TEST(LineSetFiles, ASaveInAnOverlaysLowerLayerIsEdited) {
  testing::ScratchFileSystem overlay(testing::ScratchFileSystem::Kind::Overlay);
  if (!overlay.mounted()) GTEST_SKIP() << overlay.refusal();
  demo::write_file(overlay.lower_layer() + "/CIVIL0.SVE", demo::make_save(fields(1, 1, 5), 7));
  ASSERT_EQ(overlay.remount(), "");
  const LineAnswer answer = answer_line_command(
      CommandWords::of_arguments({"--set", "0", "difficulty=King", overlay.save_directory()}));
  EXPECT_EQ(answer.status, 0) << answer.error;
  EXPECT_EQ(answer.output, "slot 0 difficulty: Lord -> King\n");
  EXPECT_EQ(demo::read_file(overlay.slot_path(0))[10], 3);
  EXPECT_EQ(demo::read_file(overlay.lower_layer() + "/CIVIL0.SVE")[10], 1) << "the lower layer";
}

// The real program: what a script sees of it on pipes, without a terminal.
std::optional<testing::ChildOutcome> run_program(std::vector<std::string> arguments,
                                                 Stream out = Stream::Pipe) {
  ChildRun run;
  arguments.insert(arguments.begin(), VARNHOL_BINARY);
  run.arguments = std::move(arguments);
  run.in = Stream::Null;
  run.out = out;
  run.err = Stream::Pipe;
  run.environment = {{"LC_ALL", "C.UTF-8"}};
  run.unset = {"TERM"};
  return testing::run_child(run);
}

TEST(LineProgram, WorksWithoutATerminalAndSaysItsEndInTheExitStatus) {
  TemporaryDirectory directory;
  write(directory, "CIVIL0.SVE", fields(1, 1, 5));
  write(directory, "CIVIL1.SVE", fields(3, 3, 42));
  const std::string folder = directory.save_directory();
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {{"--list", folder},
       0,
       "slot\tfile\tdifficulty\tleader\tcivilization\ttreasury\tdiscovering\n"
       "0\tCIVIL0.SVE\tLord\tHammurabi\tBabylonians\t340\tMonarchy\n"
       "1\tCIVIL1.SVE\tKing\tRamesses\tEgyptians\t4660\tPottery\n"
       "2\t-\tno slot file\n3\t-\tno slot file\n",
       ""},
      // The shell's quotes keep a value with a blank one word.
      {{"--set", "1", "discovery=Bronze Working", folder},
       0,
       "slot 1 discovery: Pottery -> Bronze Working\n",
       ""},
      // Unquoted, the second word starts the folder.
      {{"--set", "1", "discovery=Bronze", "Working", folder},
       1,
       "",
       "varnhol: Path not found: Working " + folder + "\n"},
      {{"--set", "3", "race=1", folder},
       1,
       "",
       "varnhol: Path not found: " + folder + "CIVIL3.SVE (the slot has no file"},
      {{"--set", "9", "race=1", folder},
       2,
       "",
       "varnhol: no slot \"9\"; the slots are 0, 1, 2 and 3\n"},
      // A folder with a blank is the rest of the words, as the screens take it.
      {{"--list", folder + "my", "saves/"},
       1,
       "",
       "varnhol: Path not found: " + folder + "my saves/\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    const auto outcome = run_program(c.arguments);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->exit_code, c.status);
    EXPECT_EQ(outcome->out, c.out);
    if (c.err.ends_with('\n')) {
      EXPECT_EQ(outcome->err, c.err);
    } else {
      EXPECT_EQ(outcome->err.substr(0, c.err.size()), c.err) << outcome->err;
    }
  }
  // "Bronze Working" went in once; the two-word attempt changed nothing.
  EXPECT_EQ(demo::read_file(folder + "CIVIL1.SVE")[14], 17);
  EXPECT_FALSE(testing::file_exists(folder + "CIVIL3.SVE"));
}

// A typo in the folder, a word taken for one, a blank after it: the screens and the line commands
// alike say the text is no folder, on standard error, before anything is created.
TEST(LineProgram, AFolderThatIsNotThereIsSaidBeforeAnythingIsMade) {
  TemporaryDirectory directory;
  std::filesystem::create_directory(directory.save_directory() + "civ");
  write(directory, "civ/CIVIL0.SVE", fields(1, 1, 5));
  const std::vector<std::vector<std::string>> commands{
      {}, {"--list"}, {"--list", "--json"}, {"--set", "0", "difficulty=king"}};
  for (const std::string text : {"cvi", "help", "civ ", "civ/CIVIL0.SVE/"}) {
    for (const auto& words : commands) {
      ChildRun run;
      run.arguments = {VARNHOL_BINARY};
      run.arguments.insert(run.arguments.end(), words.begin(), words.end());
      run.arguments.push_back(text);
      SCOPED_TRACE((words.empty() ? "the screens" : words.front()) + " on \"" + text + "\"");
      run.directory = directory.path();
      run.environment = {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}};
      const auto outcome = testing::run_child(run);
      ASSERT_TRUE(outcome);
      EXPECT_EQ(outcome->exit_code, 1);
      EXPECT_EQ(outcome->out, "");
      EXPECT_EQ(outcome->err, "varnhol: Path not found: " + text + "\n");
    }
  }
  EXPECT_EQ(testing::listing(directory.path()), std::vector<std::string>{"civ"});
  EXPECT_EQ(testing::listing(directory.save_directory() + "civ"),
            std::vector<std::string>{"CIVIL0.SVE"});
}

// A folder named to steer the terminal and to reorder the line: the listing and the messages
// show each such character as its bytes, the JSON as \u escapes that a strict parser reads back
// as the name's own characters, and a byte that is no UTF-8 as U+FFFD.
TEST(LineProgram, HostileNamesLeaveNoOutputRaw) {
  TemporaryDirectory directory;
  const std::string name =
      "\x1B]2;x\x07\xC2\x9B"
      "2J\xE2\x80\xAE"
      "evas\xE2\x81\xA6\xFF\xE2\x80\xA8";
  const std::string folder = directory.save_directory() + name + "/";
  std::filesystem::create_directory(folder);
  demo::write_file(folder + "CIVIL0.SVE", demo::make_save(fields(1, 1, 5), 7));
  ASSERT_EQ(::mkfifo((folder + "CIVIL1.SVE").c_str(), 0644), 0);
  const std::string shown = directory.save_directory() +
                            "\\033]2;x\\a\\xc2\\x9b2J\\xe2\\x80\\xae"
                            "evas\\xe2\\x81\\xa6\\xff\\xe2\\x80\\xa8/";
  const std::string error = "Path/File access error: " + folder + "CIVIL1.SVE (not a regular file)";
  // Raw, any of these would act on the terminal or turn the text around it.
  const std::vector<std::string> never_raw{
      "\x1B", "\x07", "\xC2\x9B", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x80\xA8", "\xFF"};
  const auto raw_in = [&never_raw](const std::string& output) {
    std::string found;
    for (std::size_t i = 0; i < never_raw.size(); ++i) {
      if (output.find(never_raw[i]) != std::string::npos) found += std::to_string(i) + " ";
    }
    return found;  // which of them were found
  };

  const auto listed = run_program({"--list", folder});
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->exit_code, 1);
  EXPECT_EQ(raw_in(listed->out), "");
  EXPECT_NE(listed->out.find("1\tCIVIL1.SVE\tPath/File access error: " + shown +
                             "CIVIL1.SVE (not a regular file)\n"),
            std::string::npos)
      << listed->out;

  const auto json = run_program({"--list", "--json", folder});
  ASSERT_TRUE(json);
  EXPECT_EQ(json->exit_code, 1);
  EXPECT_EQ(raw_in(json->out), "");
  const testing::JsonRead read = testing::read_json(json->out);
  ASSERT_TRUE(read.value) << read.error << "\n" << json->out;
  ASSERT_EQ(read.value->items.size(), 4u);
  const testing::JsonValue* message = read.value->items[1].member("error");
  ASSERT_TRUE(message);
  std::string decoded = error;
  decoded.replace(decoded.find("\xFF"), 1, "\xEF\xBF\xBD");
  EXPECT_EQ(message->text, decoded);
  const testing::JsonValue* leader = read.value->items[0].member("leader");
  ASSERT_TRUE(leader);
  EXPECT_EQ(leader->text, "Hammurabi");

  const auto missing = run_program({"--list", folder + "gone/"});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->exit_code, 1);
  EXPECT_EQ(missing->err, "varnhol: Path not found: " + shown + "gone/\n");
}

// On a terminal, with no TERM to describe it, the lines are the same: the screens' checks play no
// part.
TEST(LineProgram, OnATerminalWithoutTermTheLinesAreTheSame) {
  TemporaryDirectory directory;
  write(directory, "CIVIL0.SVE", fields(1, 1, 5));
  ChildRun run;
  run.arguments = {VARNHOL_BINARY, "--list", directory.save_directory()};
  run.in = Stream::Terminal;
  run.out = Stream::Terminal;
  run.unset = {"TERM"};
  const auto outcome = testing::run_child(run);
  if (!outcome) GTEST_SKIP() << "no pseudo-terminal";
  EXPECT_EQ(outcome->exit_code, 0);
  // The terminal turns each line end into CR LF.
  EXPECT_EQ(outcome->terminal,
            "slot\tfile\tdifficulty\tleader\tcivilization\ttreasury\tdiscovering\r\n"
            "0\tCIVIL0.SVE\tLord\tHammurabi\tBabylonians\t340\tMonarchy\r\n"
            "1\t-\tno slot file\r\n2\t-\tno slot file\r\n3\t-\tno slot file\r\n");
  EXPECT_TRUE(outcome->modes_kept);
}

// `varnhol --set ... > /dev/full`: the edit is made, and the message says so rather than the
// status claiming success or a plain failure.
TEST(LineProgram, AnUnwritableOutputIsNoSuccessAndSaysWhatWasDone) {
  TemporaryDirectory directory;
  write(directory, "CIVIL0.SVE", fields(1, 1, 5));
  const auto set =
      run_program({"--set", "0", "difficulty=King", directory.save_directory()}, Stream::Full);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->exit_code, 1);
  EXPECT_EQ(set->err,
            "varnhol: standard output cannot be written; the edit was made: slot 0 difficulty: "
            "Lord -> King\n");
  EXPECT_EQ(demo::read_file(directory.save_directory() + "CIVIL0.SVE")[10], 3);
  const auto list = run_program({"--list", directory.save_directory()}, Stream::Full);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->exit_code, 1);
  EXPECT_EQ(list->err, "varnhol: standard output cannot be written\n");
}

// `varnhol --set ... | head -c0`: a reader that has gone is said as a full output is, once the
// edit is made; `--list` ends by SIGPIPE, saying nothing, as ls and cat do, unless the caller left
// SIGPIPE ignored, when the write's EPIPE is the failure.
TEST(LineProgram, AReaderThatHasGoneIsSaidAfterAnEditAndEndsAListing) {
  struct GoneReaderCase {
    const char* command;
    std::optional<bool> pipe_signal_ignored;
    int status;
    std::string err;
  };
  const std::string edit_made =
      "varnhol: standard output cannot be written; the edit was made: slot 0 difficulty: Lord -> "
      "King\n";
  const GoneReaderCase cases[] = {
      {"--set", false, 1, edit_made},
      {"--set", true, 1, edit_made},
      {"--list", false, 128 + SIGPIPE, ""},
      {"--list", true, 1, "varnhol: standard output cannot be written\n"},
  };
  for (const GoneReaderCase& test_case : cases) {
    SCOPED_TRACE(std::string(test_case.command) +
                 (*test_case.pipe_signal_ignored ? ", SIGPIPE ignored" : ""));
    TemporaryDirectory directory;
    write(directory, "CIVIL0.SVE", fields(1, 1, 5));
    ChildRun run;
    run.arguments = {VARNHOL_BINARY, test_case.command};
    if (std::string(test_case.command) == "--set") {
      run.arguments.insert(run.arguments.end(), {"0", "difficulty=King"});
    }
    run.arguments.push_back(directory.save_directory());
    run.out = Stream::GoneReader;
    run.environment = {{"LC_ALL", "C.UTF-8"}};
    run.pipe_signal_ignored = test_case.pipe_signal_ignored;
    const auto outcome = testing::run_child(run);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->exit_code, test_case.status);
    EXPECT_EQ(outcome->err, test_case.err);
    const int difficulty = test_case.err == edit_made ? 3 : 1;
    EXPECT_EQ(demo::read_file(directory.save_directory() + "CIVIL0.SVE")[10], difficulty);
  }
}

// A save the user may not read is a line with the screens' message, and the others are listed.
TEST(LineProgram, ARefusedSlotIsALineOfItsOwn) {
  TemporaryDirectory directory;
  ASSERT_EQ(::chmod(directory.path().c_str(), 0755), 0);
  write(directory, "CIVIL0.SVE", fields(1, 1, 5));
  write(directory, "CIVIL1.SVE", fields(3, 3, 42));
  ASSERT_EQ(::chmod((directory.save_directory() + "CIVIL1.SVE").c_str(), 0), 0);
  ChildRun run;
  run.arguments =
      testing::as_unprivileged_user({VARNHOL_BINARY, "--list", directory.save_directory()});
  // The child is started by path, not looked up.
  if (run.arguments.front() == "setpriv") run.arguments.front() = "/usr/bin/setpriv";
  run.environment = {{"LC_ALL", "C"}};
  const auto outcome = testing::run_child(run);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->exit_code, 1) << outcome->err;
  EXPECT_EQ(outcome->out,
            "slot\tfile\tdifficulty\tleader\tcivilization\ttreasury\tdiscovering\n"
            "0\tCIVIL0.SVE\tLord\tHammurabi\tBabylonians\t340\tMonarchy\n"
            "1\tCIVIL1.SVE\tPath/File access error: " +
                directory.save_directory() +
                "CIVIL1.SVE (Permission denied)\n"
                "2\t-\tno slot file\n3\t-\tno slot file\n");
}

}  // namespace
}  // namespace varnhol
