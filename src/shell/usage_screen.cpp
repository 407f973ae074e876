#include "shell/usage_screen.hpp"

#include <cstdio>
#include <string>

#include "editors/edits.hpp"
#include "screen/terminal.hpp"

namespace varnhol {

namespace {

std::string usage_text() {
  std::string text;
  for (const auto line : usage_lines) {
    text += line;
    text += '\n';
  }
  return text;
}

bool write_out(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

}  // namespace

bool show_usage_screen() {
  if (!clear_terminal_screen()) return false;
  return write_out(usage_text());
}

std::string line_command_help() {
  std::string fields;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    if (i > 0) fields += i + 1 == edits.size() ? " or " : ", ";
    fields += edits[i].command_word;
  }
  return "Line commands, without the screens (man varnhol tells more):\n"
         "  varnhol --list [--json] FOLDER         the four slots, one line each\n"
         "  varnhol --set SLOT FIELD=VALUE FOLDER  one edit of one slot\n"
         "FIELD is " +
         fields +
         ";\n"
         "FIELD= lists the values a field takes.\n"
         "The treasury (0 to 32767) is set from the command line only; every slot's:\n"
         "  for slot in 0 1 2 3; do varnhol --set $slot treasury=30000 ~/dosbox/civ/; done\n";
}

bool show_help() { return write_out(usage_text() + line_command_help()); }

}  // namespace varnhol
