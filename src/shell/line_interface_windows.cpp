// Windows: the option words split from the command line's text as the C runtime splits them, and
// output to a console through its UTF-16 interface, as the messages go.
#include <windows.h>

#include <cstdio>
#include <string>

#include "shell/command_line.hpp"
#include "shell/line_interface.hpp"
#include "tables/utf16.hpp"

namespace varnhol {

CommandWords program_command_words(int argc, const char* const* argv) {
  return CommandWords::of_text(program_command_line(argc, argv));
}

bool write_standard_output(const std::string& text) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == INVALID_HANDLE_VALUE || output == nullptr || !::GetConsoleMode(output, &mode)) {
    // Standard output is opened in text mode: every "\n" goes out as CR LF.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
  }
  if (text.empty()) return true;
  const std::wstring wide = utf16_of(text);
  DWORD written = 0;
  return ::WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
         written == wide.size();
}

// A pipe whose reader has gone fails the write itself (ERROR_NO_DATA): nothing to prepare.
void keep_reporting_to_a_gone_reader() {}

}  // namespace varnhol
