// Windows hands a program its command line as one UTF-16 text; the program's own name is cut
// off here the way the C runtime finds it, and the rest is kept whole, quotes and all, for the
// save directory's own rules (command_line.hpp).
#include "shell/command_line_windows.hpp"

#include <windows.h>

#include <string>
#include <string_view>

#include "savefile/slot_file.hpp"
#include "shell/command_line.hpp"
#include "tables/utf16.hpp"

namespace varnhol {

std::wstring_view text_after_program_name(std::wstring_view line) {
  std::size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    const auto closing = line.find(L'"', 1);
    i = closing == std::wstring_view::npos ? line.size() : closing + 1;
  }
  while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  return line.substr(i);
}

std::string program_command_line(int, const char* const*) {
  const wchar_t* line = ::GetCommandLineW();
  return utf8_of(text_after_program_name(line != nullptr ? line : L""));
}

FolderRules this_systems_folder_rules() {
  return {PathStyle::Windows, names_existing_folder, finds_slot_file};
}

}  // namespace varnhol
