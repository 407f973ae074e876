// The fewest bytes a program could write to turn one screen into another on a terminal of the
// given type: cursor moves from the terminal's own capabilities, one combined colour sequence
// wherever the style changes, and the characters of the changed cells (UTF-8), rewriting unchanged
// cells in between where that is shorter than moving. A blank's foreground does not show, so it
// does not count as a change.
#pragma once

#include <string>

#include "screen_model.hpp"

namespace varnhol::bench {

using terminal_text::CursorPosition;
using terminal_text::ScreenCell;
using terminal_text::ScreenModel;
using terminal_text::Style;
using enum terminal_text::Attribute;
using terminal_text::default_colour;

// Reads the terminal description of `terminal_type`; throws std::runtime_error when it is unknown.
void load_terminal_description(const std::string& terminal_type);

// Needs load_terminal_description first.
long fewest_bytes(const ScreenModel& before, const ScreenModel& after);

}  // namespace varnhol::bench
