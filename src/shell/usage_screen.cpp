/*
 * Builds the usage screen and the help and writes both to standard output as plain lines. The help
 * joins fixed blocks of text with two parts made at run time: the field names, read from the table
 * of edits, and one line per screen, made from that screen's selection rules. A change to those
 * rules or to that table therefore shows up in the help without an edit to its text. The help
 * follows the usage lines and is not attempted when they could not be written.
 */
#include "shell/usage_screen.hpp"

#include <cstdio>
#include <string>

#include "editors/difficulty_change.hpp"
#include "editors/discovery_change.hpp"
#include "editors/edits.hpp"
#include "editors/race_change.hpp"
#include "screen/pointer_selection.hpp"
#include "screen/terminal.hpp"
#include "screens/action_menu.hpp"
#include "screens/slot_overview.hpp"

namespace varnhol {

namespace {

// The last entry breaks off at a comma because help_lines puts the line of field names right after
// it; an entry added below it would split the sentence.
constexpr auto help_text_before_fields = std::to_array<std::string_view>({
    "Usage: varnhol [--] SAVE-DIRECTORY",
    "       varnhol --list [--json] SAVE-DIRECTORY",
    "       varnhol --set SLOT FIELD=VALUE SAVE-DIRECTORY",
    "",
    "SAVE-DIRECTORY is the rest of the command line: a folder, with or without its",
    "final separator, or the start of the slot file names CIVIL0.SVE to CIVIL3.SVE.",
    "An option counts only as the first word, in any letter case:",
    "  --list          the four slots, one line each, fields separated by tabs",
    "  --list --json   the same as one JSON array, in UTF-8",
    "  --set SLOT FIELD=VALUE",
    "                  one edit: SLOT 0 to 3,",
});

// After the line that names every field of the table of edits.
constexpr auto help_text_after_fields = std::to_array<std::string_view>({
    "                  VALUE a name as the edit lists it, a unique start of one or",
    "                  its number; discovery=\"Bronze Working\" quotes a blank;",
    "                  discovery=-1 or none: not discovering; FIELD= lists them all;",
    "                  treasury=0 to 32767, set by the command line alone; for all:",
    "                  for s in 0 1 2 3; do varnhol --set $s treasury=30000 DIR; done",
    "  -h, --help, /?  this text",
    "  -V, --version   the name and version",
    "  --              ends the options: a folder that starts with - goes after it",
    "",
    "Keys: Up or H and Down or P move the marker (H and P capitals only), Enter",
    "chooses, and q quits at once; every other key is ignored.",
});

constexpr auto help_text_after_keys = std::to_array<std::string_view>({
    "In an edit nothing is marked until the first key, Enter as the first key keeps",
    "the value, and q writes nothing.",
    "",
    "The manual page: man varnhol; on Windows, README.txt beside varnhol.exe.",
    "",
});

struct ScreenHelp {
  std::string_view name;
  SelectionRules rules;
  std::string_view entries;  // what the marker moves over
  std::string_view enter;    // what Enter does there
};

// Each screen's line: its name, how many entries, its end rule, and what Enter does.
std::string screen_line(const ScreenHelp& screen) {
  std::string line = "  " + std::string(screen.name);
  // Lines the counts up in one column. The longest name, "Difficulty level change", takes 25
  // characters with its indent and so keeps two blanks; a name of more than 25 characters would be
  // cut off here.
  line.resize(27, ' ');
  // Both bounds belong to the range, hence the 1: a lowest of 0 and a highest of 3 make 4 entries.
  line += std::to_string(screen.rules.highest - screen.rules.lowest + 1) + " ";
  line += screen.entries;
  line += screen.rules.end_rule == EndRule::Wrap ? ", wraps round" : ", stops at the ends";
  line += "; Enter ";
  line += screen.enter;
  return line;
}

}  // namespace

bool show_usage_screen(UsageScreenStart start) {
  if (start == UsageScreenStart::ClearScreen && !clear_terminal_screen()) return false;
  std::string text;
  for (const auto line : usage_lines) {
    text += line;
    text += '\n';
  }
  // A full count from fwrite may only mean that the text sits in the buffer, so the flush must
  // succeed too before the output counts as written.
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

std::vector<std::string> help_lines() {
  const ScreenHelp screens[] = {
      {"Slot overview", slot_overview_selection, "slots", "opens the menu"},
      {"Action menu", action_menu_selection(edit_menu_lines.size()), "edits", "starts one"},
      {"Difficulty level change", difficulty_change_selection, "levels", "writes one"},
      {"Race change", race_change_selection, "civilizations", "writes one"},
      {"Discovery change", discovery_change_selection, "technologies", "writes one"},
  };
  std::vector<std::string> lines(help_text_before_fields.begin(), help_text_before_fields.end());
  std::string fields = "                  FIELD ";
  for (std::size_t i = 0; i < edits.size(); ++i) {
    // The last word is joined with "or", those between with a comma: a, b and c read "a, b or c".
    // Nothing wraps this line, so each further edit makes it wider.
    if (i > 0) fields += i + 1 == edits.size() ? " or " : ", ";
    fields += edits[i].command_word;
  }
  lines.push_back(fields + ",");
  lines.insert(lines.end(), help_text_after_fields.begin(), help_text_after_fields.end());
  for (const ScreenHelp& screen : screens) lines.push_back(screen_line(screen));
  lines.insert(lines.end(), help_text_after_keys.begin(), help_text_after_keys.end());
  return lines;
}

bool show_help() {
  if (!show_usage_screen(UsageScreenStart::KeepScreen)) return false;
  std::string text;
  for (const std::string& line : help_lines()) text += line + '\n';
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

}  // namespace varnhol
