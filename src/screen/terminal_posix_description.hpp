// The POSIX terminal's sequences and traits, read from its terminfo description: what the drawing
// needs, for the terminal and its tests.
#pragma once

#include <array>
#include <string>
#include <unordered_map>

#include "screen/terminal_drawing.hpp"

namespace varnhol {

// The sequences of the description loaded last (setupterm), each expanded with its numbers and its
// padding waited out or dropped as the description asks. Each is made once, when first asked for.
class DescriptionSequences final : public TerminalSequences {
 public:
  DescriptionSequences();
  const std::string& plain(Sequence sequence) override;
  const std::string& numbered(NumberedSequence sequence, int number) override;
  const std::string& cursor_to(int row, int column) override;

 private:
  std::array<std::string, sequence_count> plain_;
  std::array<const char*, numbered_sequence_count> numbered_;
  const char* cursor_address_;
  std::unordered_map<long, std::string> made_;
};

// The traits of the description loaded last. `utf8`: the locale's character set is UTF-8;
// `colour`: colours are wanted (NO_COLOR is not set); `line_feed_moves_down`: output processing is
// off. The glyphs are the locale's where it has them, else the line-drawing set's or a question
// mark.
TerminalTraits description_traits(bool utf8, bool colour, bool line_feed_moves_down);

}  // namespace varnhol
