// The failure table: how a kind, a file and a reason make the one line the user reads.
#include "tables/failure.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace varnhol {
namespace {

// Compares the whole of what() for each combination. With a path, the line is message, colon,
// path, then the reason in parentheses. Without one, the reason follows the colon directly, and a
// system error text goes in parentheses after it.
TEST(Failure, KindFileAndReasonMakeOneLine) {
  struct Case {
    Failure failure;
    const char* line;
  };
  // The detail "vt{}" contains the placeholder mark itself, so its row fails if inserted text is
  // searched for placeholders again.
  const Case cases[] = {
      {Failure(FailureKind::NotATerminal), "standard input and output must be a terminal"},
      {Failure(FailureKind::DiskFull, "/s/CIVIL0.SVE"), "Disk full: /s/CIVIL0.SVE"},
      {Failure(FailureKind::PathNotFound, "/s/CIVIL0.SVE", "No such file or directory"),
       "Path not found: /s/CIVIL0.SVE (No such file or directory)"},
      {Failure(FailureKind::SubscriptOutOfRange, "/s/CIVIL2.SVE", Reason::DifficultyLevel, "-1"),
       "Subscript out of range: /s/CIVIL2.SVE (difficulty level -1)"},
      {Failure(FailureKind::TerminalUnusable, {}, Reason::UnknownTerminalType, "vt{}"),
       "the terminal cannot be used: unknown terminal type \"vt{}\""},
      {Failure(FailureKind::TerminalUnusable, {}, Reason::TerminalWentAway),
       "the terminal cannot be used: the terminal went away"},
      {Failure(FailureKind::TerminalNotRestored, {}, Reason::ModesNotSetBack, "Input/output error"),
       "the terminal could not be restored: its modes could not be set back (Input/output error)"},
      {Failure(FailureKind::PathFileAccessError, "/s/CIVIL1.SVE", Reason::NotARegularFile),
       "Path/File access error: /s/CIVIL1.SVE (not a regular file)"},
      {Failure(FailureKind::PathNotFound, "C:\\saves:", Reason::InvalidName),
       "Path not found: C:\\saves: (Invalid name)"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.failure.what(), c.line);
  // Index 1 is the DiskFull row; keep it second or change these two checks with it.
  EXPECT_EQ(cases[1].failure.path(), "/s/CIVIL0.SVE");
  EXPECT_EQ(cases[1].failure.kind(), FailureKind::DiskFull);
}

TEST(Failure, EveryKindAndReasonHasATextOfItsOwn) {
  std::set<std::string> texts;
  // Counts on the enumerators running from 0 without gaps and on UnknownOption being the last; a
  // kind added after it would not be visited. The reason loop below leans on UnknownOptionHint in
  // the same way.
  for (int kind = 0; kind <= static_cast<int>(FailureKind::UnknownOption); ++kind) {
    const std::string text(failure_message(static_cast<FailureKind>(kind)));
    EXPECT_FALSE(text.empty()) << "kind " << kind;
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
  for (int reason = 0; reason <= static_cast<int>(Reason::UnknownOptionHint); ++reason) {
    const std::string text = reason_text(static_cast<Reason>(reason), "7");
    EXPECT_FALSE(text.empty()) << "reason " << reason;
    EXPECT_EQ(text.find("{}"), std::string::npos) << text;
    // The set still holds the kind messages, so a reason may not repeat one of those either.
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
}

}  // namespace
}  // namespace varnhol
