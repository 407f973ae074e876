// The harness reads colours the way tmux writes them; a misreading would let every colour check
// pass or fail for the wrong reason.
#include <gtest/gtest.h>

#include "pane_capture.hpp"

namespace varnhol::e2e {
namespace {

TEST(TmuxPaneCapture, ReadsGlyphsAndStylesCarriedAcrossLines) {
  const PaneCapture pane(
      "\x1b[93m\x1b[44m►\x1b[37m\x1b[40m é\n"
      "ab\x1b[1m\x1b[33mc\x1b[0md\x1b[7me\x1b[27m\x1b[38;5;200m\x1b[48;5;17mf\x1b[39;49mg\n",
      3, 8);
  EXPECT_EQ(pane.at(1, 1).glyph, "►");
  EXPECT_EQ(pane.at(1, 1).style, (Style{11, 4, false, false}));
  EXPECT_EQ(pane.at(1, 3).glyph, "é");
  EXPECT_EQ(pane.at(1, 3).style, (Style{7, 0, false, false}));
  EXPECT_EQ(pane.at(2, 1).style, (Style{7, 0, false, false}));  // carried over the line end
  EXPECT_EQ(pane.at(2, 3).style, (Style{3, 0, true, false}));
  EXPECT_EQ(pane.at(2, 4).style, Style{});
  EXPECT_EQ(pane.at(2, 5).style, (Style{default_colour, default_colour, false, true}));
  EXPECT_EQ(pane.at(2, 6).style, (Style{200, 17, false, false}));
  EXPECT_EQ(pane.at(2, 7).style, Style{});
  EXPECT_EQ(pane.at(3, 8).glyph, " ");  // beyond the text
  EXPECT_EQ(pane.row_text(1), "► é");
  EXPECT_EQ(pane.text(), "► é\nabcdefg");
}

}  // namespace
}  // namespace varnhol::e2e
