/*
 * Joins the lines into one text and writes it in one call; a failed clear, a short write or a
 * failed flush gives false.
 */
#include "shell/usage_screen.hpp"

#include <cstdio>
#include <string>

#include "screen/terminal.hpp"

namespace varnhol {

bool show_usage_screen(UsageScreenStart start) {
  if (start == UsageScreenStart::ClearScreen && !clear_terminal_screen()) return false;
  std::string text;
  for (const auto line : usage_lines) {
    text += line;
    text += '\n';
  }
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

}  // namespace varnhol
