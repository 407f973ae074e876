// The line said on standard error when an end of the program from outside (Ctrl+C, a signal, a
// closed console window) waited for a write of a slot file: whether the edit was made. The write
// sets it while it still holds the ends back, and whatever ends the program says it: the
// terminal's handler after its restore, the console's control handler, or the write itself before
// it lets a held signal act. Kept in static storage, so that a signal handler can read it without
// allocating.
#pragma once

#include <string>
#include <string_view>

namespace varnhol {

// Sets the line, "varnhol: " and `words` and a line break, cut to what the storage holds.
void set_last_words(std::string_view words) noexcept;
// The line, empty while none is set. Safe in a signal handler.
std::string_view last_words() noexcept;
void clear_last_words() noexcept;

// Whether the end that waits says the line itself (the terminal's or the console's handler
// stands), so that the write only sets it; set by whoever installs such a handler.
void set_ends_say_last_words(bool say) noexcept;
bool ends_say_last_words() noexcept;

// How a path or a message is made safe to show, for the line's words: the program sets its one
// rule for every output at start; until then texts are taken as they are.
using PrintableForm = std::string (*)(std::string_view text);
void set_printable_form(PrintableForm form) noexcept;
std::string printable(std::string_view text);

}  // namespace varnhol
