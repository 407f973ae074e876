// What the slot file tests share: filler saves, the accesses as the screens make them, catching a
// Failure, and running an access in a child process under conditions the test process cannot have.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "savefile/field_access.hpp"
#include "slot_files.hpp"
#include "tables/failure.hpp"

namespace varnhol::testing {

// A saved game of `length` bytes of random filler with the demo fields of slot 0.
Bytes filler_save(std::uint32_t seed, std::size_t length = 4096);

// The accesses as the screens make them, each with a folder of its own (a screen's first access).
Summary summary_read(const std::string& save_directory, int slot);
Names name_read(const std::string& save_directory, int slot, int civilization);
RaceList race_list_read(const std::string& save_directory, int slot);
// The slot file as the summary read notes it (creating a missing one), as the overview does.
SeenFile seen_file(const std::string& save_directory, int slot);
// The write-back's field write into the file that an access just before it opened, as after the
// action menu; that access's failures (it creates a missing file) are those of the write.
void field_write(const std::string& save_directory, int slot, int offset, std::int16_t value);

// The Failure `access` throws, or nothing when it returns.
std::optional<Failure> failure_of(const std::function<void()>& access);

// The number of file descriptors this process has open.
int open_descriptor_count();

// Runs `access` in a forked child and returns the text it gave back, or the exception it threw
// as "Failure: <message>" / "exception: <what>". With `unprivileged`, a child running as root
// first drops to uid and gid 65534 (nobody), since file modes stop nothing for root.
std::string in_child(const std::function<std::string()>& access, bool unprivileged);

// Lets uid 65534 reach `directory` (mkdtemp makes it private to its owner).
void open_to_everyone(const std::string& directory);

}  // namespace varnhol::testing
