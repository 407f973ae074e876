// The real program interrupted while it writes a word: the write is made slow by a library
// preloaded into the program (tests/support/e2e/slow_writes.cpp), the interrupt comes once the
// write has begun, and the program must end with its usual status only after the word is in or
// undone, saying on standard error which: after the terminal's restore for the screens, before
// its end for --set.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.hpp"

namespace varnhol::e2e {
namespace {

struct InterruptCase {
  const char* name;
  bool screens;       // else --set
  bool empty;         // an empty slot 0 under a file-size limit that stops the word half-way
  bool from_outside;  // SIGTERM sent to the program, else Ctrl+C typed
  int status;
  bool made;
};

void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }

class TmuxInterrupt : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(TmuxInterrupt, DuringTheWriteItEndsAfterTheWordAndSaysWhetherTheEditWasMade) {
  const InterruptCase& c = GetParam();
  SaveDirectory saves;
  if (c.empty) demo::write_file(saves.slot_path(0), {});
  const auto before = saves.all_bytes();
  testing::TemporaryDirectory marks;
  const std::string mark = marks.path() + "/writing";

  // A sanitizer build checks that its runtime comes first; the library goes before it here.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> command{
      "env", std::string("LD_PRELOAD=") + VARNHOL_SLOW_WRITES, "VARNHOL_SLOW_WRITE_MS=700",
      "VARNHOL_SLOW_WRITE_MARK=" + mark,
      "ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") +
          ":verify_asan_link_order=0"};
  // A limit of 15 bytes lets the low byte of the word at offset 14 in and stops the high byte.
  if (c.empty) command.insert(command.end(), {"prlimit", "--fsize=15", "--"});
  command.push_back(varnhol_binary());
  if (!c.screens) command.insert(command.end(), {"--set", "0", "discovery=1"});
  command.push_back(saves.path());
  TmuxSession session(command, wide_pane());
  if (c.screens) {
    // Slot 0, "Change Discovery", Down, Enter: the research target word at offset 14.
    session.wait_for_text(overview_hint);
    session.send_keys({"Enter"});
    session.wait_for_text("Change Discovery");
    session.send_keys({"Down", "Down", "Enter"});
    session.wait_for_text("Discovery Change");
    session.send_keys({"Down", "Enter"});
  }
  const auto start = std::chrono::steady_clock::now();
  while (!std::filesystem::exists(mark) && std::chrono::steady_clock::now() - start < 10s) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(std::filesystem::exists(mark)) << "the write never began";
  if (c.from_outside) {
    ASSERT_EQ(::kill(session.program_pid(), SIGTERM), 0);
  } else {
    session.send_keys({"C-c"});
  }

  EXPECT_EQ(session.wait_for_exit(), c.status);
  const std::string said =
      c.made ? "varnhol: interrupted; the edit was made: " + saves.slot_path(0)
             : "varnhol: interrupted; the edit was not made: Disk full: " + saves.slot_path(0) +
                   " (File too large)";
  const PaneCapture screen = session.wait_for_text("varnhol: interrupted;");
  EXPECT_NE(screen.text().find(said), std::string::npos) << screen.text();
  auto expected = before;
  if (c.made) {
    // The screens chose the technology after the one stored; --set chose technology 1.
    expected[0][14] = c.screens ? static_cast<unsigned char>(before[0][14] + 1) : 1;
    expected[0][15] = 0;
  }
  EXPECT_EQ(saves.all_bytes(), expected);
  if (c.screens) expect_terminal_restored(session);
}

INSTANTIATE_TEST_SUITE_P(
    WhileTheWordIsWritten, TmuxInterrupt,
    ::testing::Values(InterruptCase{"ScreensCtrlC", true, false, false, 130, true},
                      InterruptCase{"ScreensCtrlCWordUndone", true, true, false, 130, false},
                      InterruptCase{"ScreensSigterm", true, false, true, 143, true},
                      InterruptCase{"SetCtrlC", false, false, false, 130, true},
                      InterruptCase{"SetCtrlCWordUndone", false, true, false, 130, false},
                      InterruptCase{"SetSigterm", false, false, true, 143, true}),
    CaseName());

}  // namespace
}  // namespace varnhol::e2e
