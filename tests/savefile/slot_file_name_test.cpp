// Which file a slot's accesses use: the save directory exactly as given, followed by the slot
// file's own name (matched whatever its letter case: slot_file_letter_case_test.cpp).
#include <gtest/gtest.h>

#include "savefile/slot_file.hpp"

namespace varnhol {
namespace {

TEST(SlotFileName, IsTheSaveDirectoryFollowedDirectlyByTheOwnName) {
  EXPECT_EQ(slot_file_name("/home/me/civ/", 0), "/home/me/civ/CIVIL0.SVE");
  EXPECT_EQ(slot_file_name("/home/me/civ/", 3), "/home/me/civ/CIVIL3.SVE");
  EXPECT_EQ(slot_file_name("/home/me/civ", 2), "/home/me/civCIVIL2.SVE");
  EXPECT_EQ(slot_file_name("/home/Me/my civ/ ", 1), "/home/Me/my civ/ CIVIL1.SVE");
  EXPECT_EQ(slot_file_name("\t", 1), "\tCIVIL1.SVE");
}

}  // namespace
}  // namespace varnhol
