// Refused accesses under real conditions: each names its slot file, and nothing is written or
// created.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo_saves.hpp"
#include "savefile/field_access.hpp"
#include "savefile_helpers.hpp"
#include "slot_files.hpp"
#include "tables/failure.hpp"

namespace varnhol {
namespace {

using demo::read_file;
using demo::write_file;
using testing::Bytes;
using testing::failure_of;
using testing::field_write;
using testing::name_read;
using testing::race_list_read;
using testing::summary_read;

// The first block device under /dev that this process may open for reading, or empty. One it may
// not open is refused by the system ("Permission denied") before the program could look at it.
std::string first_openable_block_device() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    if (!entry.is_block_file(error)) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    ::close(fd);
    return entry.path().string();
  }
  return {};
}

void bind_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
  ::close(fd);  // the socket file stays
}
using testing::TemporaryDirectory;

TEST(SlotFileFailure, AMissingPathIsPathNotFound) {
  struct Case {
    const char* what;
    std::string save_directory;  // below the temporary directory
    std::string missing;         // what must still not exist afterwards
    std::string reason;          // the system's
  };
  const Case cases[] = {
      {"missing save directory", "/missing/", "/missing", "No such file or directory"},
      {"missing directory above it", "/missing/civ/", "/missing", "No such file or directory"},
      {"a regular file as a directory", "/file/", "/file/CIVIL0.SVE", "Not a directory"},
      {"a name too long", "/" + std::string(300, 'x') + "/", "", "File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    write_file(directory.path() + "/file", {1, 2, 3});
    const std::string save_directory = directory.path() + c.save_directory;
    const std::string slot_file = save_directory + "CIVIL0.SVE";
    for (const auto& [access, run] :
         {std::pair<const char*, std::function<void()>>{"summary read",
                                                        [&] { summary_read(save_directory, 0); }},
          {"name read", [&] { name_read(save_directory, 0, 0); }},
          {"race list", [&] { race_list_read(save_directory, 0); }},
          {"field write", [&] { field_write(save_directory, 0, 10, 3); }}}) {
      SCOPED_TRACE(access);
      const auto failure = failure_of(run);
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->kind(), FailureKind::PathNotFound);
      EXPECT_EQ(failure->path(), slot_file);
      EXPECT_EQ(std::string(failure->what()),
                "Path not found: " + slot_file + " (" + c.reason + ")");
    }
    if (!c.missing.empty()) {
      EXPECT_FALSE(testing::file_exists(directory.path() + c.missing));
    }
    EXPECT_EQ(read_file(directory.path() + "/file"), (Bytes{1, 2, 3}));
  }
}

// Makes `make` put something at slot 0's name, then expects every access to refuse it as not a
// regular file and nothing to be created.
void expect_refused_as_no_regular_file(const std::function<void(const std::string&)>& make) {
  TemporaryDirectory directory;
  make(directory.slot_path(0));
  const auto names = testing::listing(directory.path());
  for (const auto& [access, run] :
       {std::pair<const char*, std::function<void()>>{
            "summary read", [&] { summary_read(directory.save_directory(), 0); }},
        {"name read", [&] { name_read(directory.save_directory(), 0, 0); }},
        {"race list", [&] { race_list_read(directory.save_directory(), 0); }},
        {"field write", [&] { field_write(directory.save_directory(), 0, 14, 1); }}}) {
    SCOPED_TRACE(access);
    const auto failure = failure_of(run);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::PathFileAccessError);
    EXPECT_EQ(std::string(failure->what()),
              "Path/File access error: " + directory.slot_path(0) + " (not a regular file)");
  }
  EXPECT_EQ(testing::listing(directory.path()), names) << "something was created";
}

std::function<void(const std::string&)> link_to(const std::string& target) {
  return [target](const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << std::strerror(errno);
  };
}

// Whatever stands at the name, only a regular file is read or written: nothing else is read, a
// FIFO never holds the program up, a device gets no byte. Devices are reached through symbolic
// links, as a user or an attacker would place them.
TEST(SlotFileFailure, OnlyARegularFileIsReadOrWritten) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
  };
  const Case cases[] = {
      {"a directory", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }},
      {"a socket", bind_socket},
      {"/dev/null", link_to("/dev/null")},
      {"/dev/zero", link_to("/dev/zero")},
      {"/dev/full", link_to("/dev/full")},
      {"a link to a FIFO",
       [](const std::string& path) {
         ASSERT_EQ(::mkfifo((path + ".fifo").c_str(), 0666), 0);
         ASSERT_EQ(::symlink((path + ".fifo").c_str(), path.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_refused_as_no_regular_file(c.make);
  }
}

// A block device is a case of its own: only root, or a member of the disk group, may open one at
// all, and to everyone else the system refuses it before the program could tell what it is.
TEST(SlotFileFailure, ABlockDeviceGetsNoByte) {
  const std::string block_device = first_openable_block_device();
  if (block_device.empty()) {
    GTEST_SKIP() << "no block device under /dev may be opened by uid " << ::getuid()
                 << "; the system refuses it with \"Permission denied\" before the program "
                    "could look at it";
  }
  SCOPED_TRACE(block_device);
  expect_refused_as_no_regular_file(link_to(block_device));
}

// Root ignores file modes, so the access runs in a child process as an unprivileged user. A
// lower-case slot file takes the same path once it has been matched.
TEST(SlotFileFailure, AReadOnlySlotFileIsReadNormallyAndRefusedOnWrite) {
  for (const std::string name : {"CIVIL1.SVE", "civil1.sve"}) {
    SCOPED_TRACE(name);
    TemporaryDirectory directory;
    testing::open_to_everyone(directory.path());
    const std::string path = directory.path() + "/" + name;
    write_file(path, demo::make_save(demo::demo_slot(1), 1001));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const Bytes before = read_file(path);

    const std::string report = testing::in_child(
        [&] {
          const Summary summary = summary_read(directory.save_directory(), 1);
          const Names names = name_read(directory.save_directory(), 1, summary.player_civilization);
          const RaceList list = race_list_read(directory.save_directory(), 1);
          std::string text = "read " + std::to_string(summary.player_civilization) + " " +
                             std::to_string(summary.difficulty_level) + " " +
                             std::to_string(summary.research_target) + " " +
                             std::to_string(summary.treasury) + " " + names.leader_name + " " +
                             names.civilization_name + " " + list[7];
          const auto failure =
              failure_of([&] { field_write(directory.save_directory(), 1, 10, 0); });
          text += failure ? std::string(", write refused: ") + failure->what() : ", written";
          return text;
        },
        true);
    EXPECT_EQ(report,
              "read 3 3 42 4660 Ramesses Egyptians Russians, write refused: "
              "Path/File access error: " +
                  path + " (Permission denied)");
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(testing::listing(directory.path()), std::vector<std::string>{name});
  }
}

// Opened for writing only, such a file cannot be read; the message says why, as the refusal of
// reading told it, and nothing is written.
TEST(SlotFileFailure, AWriteOnlySlotFileNamesTheRefusalOfReading) {
  TemporaryDirectory directory;
  testing::open_to_everyone(directory.path());
  const std::string path = directory.slot_path(2);
  const Bytes before = demo::make_save(demo::demo_slot(2), 1002);
  write_file(path, before);
  ASSERT_EQ(::chmod(path.c_str(), 0222), 0);

  const std::string report = testing::in_child(
      [&] {
        const auto failure = failure_of([&] { summary_read(directory.save_directory(), 2); });
        return failure ? std::string(failure->what()) : std::string("read");
      },
      true);
  EXPECT_EQ(report, "Path/File access error: " + path + " (Permission denied)");
  // Run by an ordinary user, the test itself may not read the file either until it is readable.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(read_file(path), before);
}

TEST(SlotFileFailure, ASaveDirectoryWhereNothingMayBeCreatedIsPathFileAccessError) {
  TemporaryDirectory directory;
  testing::open_to_everyone(directory.path());
  const std::string locked = directory.path() + "/locked";
  ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);  // whatever the umask

  const std::string report = testing::in_child(
      [&] {
        std::string text;
        for (const auto& [access, run] :
             {std::pair<const char*, std::function<void()>>{"summary read",
                                                            [&] { summary_read(locked + "/", 0); }},
              {"field write", [&] { field_write(locked + "/", 0, 10, 3); }}}) {
          const auto failure = failure_of(run);
          text += std::string(access) + ": " + (failure ? failure->what() : "succeeded") + "\n";
        }
        return text;
      },
      true);
  const std::string message =
      "Path/File access error: " + locked + "/CIVIL0.SVE (Permission denied)";
  EXPECT_EQ(report, "summary read: " + message + "\nfield write: " + message + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(locked)) << "a slot file was created";
}

TEST(SlotFileFailure, NoFreeFileDescriptorIsTooManyFiles) {
  TemporaryDirectory directory;
  demo::write_demo_saves(directory.path());
  const Bytes before = read_file(directory.slot_path(0));
  // Read while descriptors are free, so that the write's own open is the one that finds none.
  const SeenFile seen = testing::seen_file(directory.save_directory(), 0);
  const std::string report = testing::in_child(
      [&] {
        // A low limit, then every descriptor below it taken: the next open finds none free.
        const rlimit tight{256, 256};
        if (::setrlimit(RLIMIT_NOFILE, &tight) != 0) return std::string("no setrlimit");
        std::vector<int> taken;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
        if (errno != EMFILE) return std::string("descriptors not used up");
        const auto summary = failure_of([&] { summary_read(directory.save_directory(), 0); });
        const auto write = failure_of([&] {
          SaveFolder folder(directory.save_directory());
          varnhol::field_write(folder, 0, seen, 10, 3);
        });
        // Given back before the failures are looked at: the sanitizers need descriptors of
        // their own to check a virtual call.
        for (const int fd : taken) ::close(fd);
        std::string text;
        text += std::string("summary read: ") + (summary ? summary->what() : "succeeded") + "\n";
        text += std::string("field write: ") + (write ? write->what() : "succeeded") + "\n";
        return text;
      },
      false);
  const std::string message =
      "Too many files: " + directory.slot_path(0) + " (Too many open files)";
  EXPECT_EQ(report, "summary read: " + message + "\nfield write: " + message + "\n");
  EXPECT_EQ(read_file(directory.slot_path(0)), before);
}

// The fixtures' own writer: a short file that never reaches the disk is no success either, or a
// test would go on with a file that does not hold what it wrote.
TEST(DemoSaves, AFileThatCannotBeWrittenIsReported) {
  for (const std::size_t length : {std::size_t{100}, std::size_t{4096}}) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    EXPECT_THROW(write_file("/dev/full", Bytes(length, 0x41)), std::runtime_error);
  }
}

}  // namespace
}  // namespace varnhol
