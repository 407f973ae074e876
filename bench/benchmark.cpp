// varnhol-bench: the benchmark behind docs/benchmarks.md. Runs Varnhol, `dialog --menu` and
// `whiptail --menu` in the same 80x25 pseudo-terminal setup, interleaved run by run, and prints
// a Markdown table. bench/run builds it and gives it the right paths.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fewest_bytes.hpp"
#include "pty_recorder.hpp"

namespace varnhol::bench {
namespace {

// Measures full-screen programs by recording what they write to a pseudo-terminal, cut into one
// segment for the start and one per key. The entry point turns the command line into an Options
// and hands it either to the Windows measurement or to the main one, which prints up to three
// groups of tables. In the main comparison each run goes through the programs in a fixed order,
// because the floor program replays the screens taken from Varnhol's first recording. Samples
// gather in a Measured per program name and are reduced to medians at the end. Problems that would
// spoil a table are thrown as exceptions and end the process with status 1.
struct Options {
  std::string varnhol;
  std::string make_demo_saves;
  std::string work = "/tmp/varnhol-bench";
  std::string terminal_type = "tmux-256color";
  int runs = 21;
  bool callgrind = true;
  std::string dump;          // a folder for every segment's bytes, for reading them
  bool folder_only = false;  // only the table of start-up in a large folder
  bool lines_only = false;   // only the table of the line commands
  std::string windows;       // varnhol.exe: only the table of the Windows program under Wine
  std::string floor;         // the program that draws Varnhol's recorded screens, no curses
};

// An arrow has two byte forms: ESC [ in a terminal's normal cursor-key mode and ESC O in its
// application mode. Enter and q are the same in both.
const Key down{"Down", "\x1b[B", "\x1bOB"};
const Key up{"Up", "\x1b[A", "\x1bOA"};
const Key enter{"Enter", "\r", "\r"};
const Key quit{"q", "q", "q"};

// Start, ten keys and the key that ends the program. Varnhol: the pointer moves on the overview,
// the action menu, Change Discovery, then the highlight in the discovery change.
const std::vector<Key> varnhol_keys{down, up, down, enter, down, down, enter, down, down, up, quit};
constexpr int varnhol_pointer_move = 1;  // segment numbers; 0 is the start
// Key k of varnhol_keys, counted from 0, produces segment k + 1: the second Enter is key 6, so its
// screen is segment 7. Inserting a key earlier in the list shifts these numbers.
constexpr int varnhol_discovery_screen = 7;
// Has to be even, since the keys are built as instruction_moves / 2 pairs while the cost is
// divided by the whole number.
constexpr int instruction_moves = 20;      // Down and Up on the overview, for the cost of one move
constexpr int varnhol_highlight_move = 9;  // key 8 makes the highlight appear, key 9 moves it

// Indexed by segment number, so entry 0 belongs to the start and the eleven others follow
// varnhol_keys in order. A change to the keys needs the same change here, or the last table
// describes the wrong key.
const std::vector<const char*> varnhol_key_effects{
    "the first screen: the slot overview",
    "overview pointer, slot 0 to 1",
    "overview pointer, back to slot 0",
    "overview pointer, slot 0 to 1",
    "the action menu appears under the overview",
    "menu pointer, row 10 to 11",
    "menu pointer, row 11 to 12",
    "the discovery change's screen",
    "first key in the editor: Pottery to Communism, highlighted",
    "highlight move, Communism to The Republic",
    "highlight move back",
    "q: the terminal restored"};

// Ten moves and an ending key, as many as in varnhol_keys. From the first of four entries the
// highlight goes to 1, 2, 1, 2, 3, 2, 1, 2, 1, 2 (counted from 0), so no key is pressed against an
// end of the list, where nothing would change.
const std::vector<Key> menu_keys{down, down, up, down, down, up, up, down, up, down, enter};
constexpr int menu_first_move = 1;
constexpr int menu_second_move = 2;

// A flat list of tag and text pairs, the form in which both menu programs take their entries after
// the menu height.
const std::vector<std::string> menu_entries{
    "0", "Lord Babbage of the Babylonians", "1", "King Ramesses of the Egyptians",
    "2", "Chief Menelik of the Zulus",      "3", "Emporer Stalin of the Russians"};

// One program to record and the keys to send it. The key list is only pointed to, so it must
// outlive the contender; the temporary contenders in main_with point to locals that do.
struct Contender {
  std::string name;
  std::vector<std::string> arguments;
  const std::vector<Key>* keys;
  // Set where the program works on the demo saves, so that an edit made in one run cannot change
  // what the next one draws.
  bool fresh_saves;
};

// Whatever the directory held is deleted first. The && makes the shell's status cover both steps,
// so a failed delete throws just as a failed creation does.
void fresh_demo_saves(const Options& options, const std::string& directory) {
  const std::string command =
      "rm -rf '" + directory + "' && '" + options.make_demo_saves + "' '" + directory + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("make-demo-saves failed");
}

// Takes a copy because it sorts. The list must not be empty; main's demand for at least one run
// ensures that. An odd count gives the middle value, an even one the mean of the middle two: 4, 1,
// 3, 2 gives 2.5.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Makes a segment readable on one line of a dump: control bytes, line feeds included, become
// escapes, while bytes from 0x80 up pass through so that UTF-8 characters stay legible.
std::string escaped(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    // Where char is signed, a UTF-8 byte would be negative and pass the test for control
    // characters below.
    const auto u = static_cast<unsigned char>(c);
    if (u == 0x1b) {
      text += "\\e";
    } else if (u < 0x20 || u == 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", u);
      text += code;
    } else {
      text += c;
    }
  }
  return text;
}

// What the runs of one program add up to: the vectors gain one sample per run, and the first
// recording is kept whole for the figures that compare bytes with screens.
struct Measured {
  std::vector<double> first_screen_ms;
  std::vector<double> first_screen_bytes;
  std::vector<double> peak_kib;
  std::optional<Recording> reference;  // the first run's segments
  // Once set it stays set: one later run with another segment count or size is enough.
  bool bytes_vary = false;
  // Stays -1 when callgrind is switched off or leaves no total to read.
  long instructions = -1;
};

// Runs the contender's command line under valgrind with the same keys and reads the total from the
// file callgrind writes. The recording itself is thrown away. The output file is named after the
// contender and removed beforehand, so a run that writes nothing gives -1 and not the total of an
// earlier run.
long callgrind_instructions(const Options& options, const Contender& contender) {
  const std::string output = options.work + "/callgrind." + contender.name;
  ::remove(output.c_str());
  Program program;
  program.terminal_type = options.terminal_type;
  program.arguments = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + output,
                       "--log-file=" + options.work + "/valgrind.log"};
  program.arguments.insert(program.arguments.end(), contender.arguments.begin(),
                           contender.arguments.end());
  if (contender.fresh_saves) fresh_demo_saves(options, options.work + "/saves");
  // Programs run many times slower under valgrind, so this call passes its own Timing instead of
  // the default one the timed runs use.
  record(program, *contender.keys, Timing{1500, 1500, 30000});
  std::ifstream file(output);
  std::string line;
  while (std::getline(file, line)) {
    // rfind with position 0 tests only for a prefix. The first line of either kind decides, and
    // strtol skips the blank after the colon and stops behind the first number, which is the
    // instruction count with callgrind's default events.
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
      return std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
  }
  return -1;
}

// The characters of a screen, one line per row, framed so that trailing blanks show.
std::string screen_text(const ScreenModel& screen) {
  std::string text;
  for (int row = 0; row < screen.rows(); ++row) {
    text += '|';
    for (int column = 0; column < screen.columns(); ++column) {
      terminal_text::append_utf8(text, screen.at(row, column).character);
    }
    text += "|\n";
  }
  return text;
}

// Does nothing without --dump. Otherwise it writes one text file per contender, with the size, the
// fewest bytes, the escaped bytes and the resulting screen of each segment. main_with calls it for
// the first run only, so later runs do not overwrite the file.
void dump_segments(const Options& options, const Contender& contender, const Recording& recording) {
  if (options.dump.empty()) return;
  ::mkdir(options.dump.c_str(), 0777);
  std::ofstream file(options.dump + "/" + contender.name + ".txt");
  for (std::size_t i = 0; i < recording.segments.size(); ++i) {
    const Segment& segment = recording.segments[i];
    file << i << ' ' << segment.label << ' ' << segment.bytes.size() << " bytes, fewest "
         << fewest_bytes(segment.before, segment.after) << ", quiet after " << segment.last_byte_ms
         << " ms\n"
         << escaped(segment.bytes) << "\n"
         << screen_text(segment.after) << "\n";
  }
}

// Rounds to a whole number and groups the digits in threes with commas.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  const std::string digits = text;
  std::string grouped;
  const std::size_t sign = digits[0] == '-' ? 1 : 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left: 1234567 gets one before index 1
    // and one before index 4, giving 1,234,567. The comparison with sign stops -123456 from
    // becoming -,123,456.
    if (i > sign && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Formats a segment's size beside the computed minimum for the same change of screen: 12 bytes
// where 10 would do gives "12 / 10 (+20%)".
std::string against_fewest(const Recording& recording, int segment_number) {
  // A program that ended early has fewer segments; the table then shows the gap instead of reading
  // past the end.
  if (segment_number >= static_cast<int>(recording.segments.size())) return "(missing)";
  const Segment& segment = recording.segments[static_cast<std::size_t>(segment_number)];
  const long fewest = fewest_bytes(segment.before, segment.after);
  const auto bytes = static_cast<long>(segment.bytes.size());
  std::string text =
      number(static_cast<double>(bytes)) + " / " + number(static_cast<double>(fewest));
  // The minimum is 0 when no visible cell changed, and a percentage of it would divide by zero.
  if (fewest > 0) {
    const double over = 100.0 * static_cast<double>(bytes - fewest) / static_cast<double>(fewest);
    // number() writes a minus itself, so only the plus has to be added.
    text += " (" + std::string(over >= 0 ? "+" : "") + number(over) + "%)";
  }
  return text;
}

// Writes screens for the floor program: their count, then every cell's code point, colours and
// bold and reverse attributes in 12 bytes (see floor.c).
void write_screens(const std::string& path, const std::vector<const ScreenModel*>& screens) {
  std::ofstream file(path, std::ios::binary);
  // The count and the cell fields are written in the machine's own byte order, so the file is
  // meant to be read on the same kind of machine.
  const auto count = static_cast<std::int32_t>(screens.size());
  file.write(reinterpret_cast<const char*>(&count), sizeof count);
  for (const ScreenModel* screen : screens) {
    // The size is fixed at 25 rows of 80, whatever the model holds, so each screen takes 80 * 25 *
    // 12 = 24,000 bytes after the 4-byte count.
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        const ScreenCell& cell = screen->at(row, column);
        const auto code_point = static_cast<std::int32_t>(cell.character);
        const auto foreground = static_cast<std::int16_t>(cell.style.foreground);
        const auto background = static_cast<std::int16_t>(cell.style.background);
        const auto attributes = static_cast<std::uint8_t>(cell.style.attributes & (bold | reverse));
        file.write(reinterpret_cast<const char*>(&code_point), 4);
        file.write(reinterpret_cast<const char*>(&foreground), 2);
        file.write(reinterpret_cast<const char*>(&background), 2);
        file.write(reinterpret_cast<const char*>(&attributes), 1);
        // Three bytes of padding bring 4 + 2 + 2 + 1 up to the 12 bytes of a cell.
        file.write("\0\0\0", 3);
      }
    }
  }
  if (!file) throw std::runtime_error("cannot write " + path);
}

// Start-up and one edit among 0, 1,000 and 100,000 other entries of the folder, with the saves
// under lower-case names (civil0.sve ...), which have to be matched ignoring case, and for
// comparison under their exact names. The saves are put back before each run; the other entries
// are made once per size.
void large_folder_table(const Options& options) {
  // Five keys give segments 0 to 5, and the second-last key, the Enter, ends in segment 4. A key
  // added before it moves edit_segment.
  const std::vector<Key> keys{enter, enter, down, enter, quit};
  constexpr int edit_segment = 4;  // the Enter that writes and brings the overview back
  // One set of saves is made here and only copied from, so each run can start from the same
  // contents without calling the demo maker again.
  const std::string pristine = options.work + "/pristine";
  fresh_demo_saves(options, pristine);
  std::printf(
      "Start-up and one edit in a large folder; medians of %d runs\n\n"
      "| slot file names | other entries in the folder | first complete screen, ms | "
      "write-back and new overview, ms |\n| --- | ---: | ---: | ---: |\n",
      options.runs);
  for (const bool lower_case : {true, false}) {
    for (const int others : {0, 1000, 100000}) {
      const std::string folder = options.work + "/folder-" + std::to_string(others);
      // The folder is rebuilt for each spelling too. On a case-sensitive file system the
      // lower-case saves of the first pass would otherwise lie beside the upper-case ones of the
      // second.
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      for (int entry = 1; entry <= others; ++entry) {
        char name[32];
        std::snprintf(name, sizeof name, "/entry%06d.dat", entry);
        // The temporary stream creates an empty file and closes it at the end of the statement, so
        // even 100,000 entries need only one open file at a time.
        std::ofstream{folder + name};
      }
      std::vector<double> first_screen_ms;
      std::vector<double> edit_ms;
      for (int run = 0; run < options.runs; ++run) {
        for (const char digit : {'0', '1', '2', '3'}) {
          std::string own_name = "/CIVIL0.SVE";
          // Index 6 is the digit, counting the leading slash: the digit 2 gives /CIVIL2.SVE.
          own_name[6] = digit;
          std::string name = own_name;
          if (lower_case) {
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          }
          // The source keeps its upper-case name and only the copy may be lower-case. Overwriting
          // is needed from the second run on, when the saves edited by the run before are still
          // there.
          std::filesystem::copy_file(pristine + own_name, folder + name,
                                     std::filesystem::copy_options::overwrite_existing);
        }
        Program program{{options.varnhol, folder + "/"}, options.terminal_type};
        const Recording recording = record(program, keys, Timing{});
        // edit_segment is read below, so at least five segments must exist. A run that went
        // differently stops the benchmark rather than adding a false time to the medians.
        if (!recording.ended || recording.segments.size() <= edit_segment) {
          throw std::runtime_error("the edit in " + folder + " did not end as expected");
        }
        first_screen_ms.push_back(recording.segments.front().last_byte_ms);
        edit_ms.push_back(recording.segments[edit_segment].last_byte_ms);
      }
      std::printf("| %s | %s | %s | %s |\n", lower_case ? "civil0.sve ..." : "CIVIL0.SVE ...",
                  number(others).c_str(), decimal(median(first_screen_ms)).c_str(),
                  decimal(median(edit_ms)).c_str());
      // Filling the largest folder takes a while; flushing shows each row as soon as it is
      // measured, even when the output goes to a pipe or file.
      std::fflush(stdout);
    }
  }
  std::printf("\n");
}

// Runs a command with its output to /dev/null and gives its wall-clock time in milliseconds.
double run_ms(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The pointers lead into the caller's strings, which outlive the call. posix_spawn asks for
  // char* but does not write through them.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The clock starts after the file actions are prepared, so the time covers creating the process,
  // its run and the wait for its end.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the first argument has to be a path. It returns the error
  // number instead of setting errno. Standard error is not redirected, so a command's complaints
  // remain visible.
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + arguments.front());
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  // Death by a signal counts as failure too, since the time of a broken command must not enter a
  // median. The message names arguments[1], the option, so a command needs at least two arguments.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(arguments[1] + " did not succeed");
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The line commands on four saves of a real game's size (37,856 bytes), beside the program's
// start and end alone (--version) and its first screen on the same saves in the pseudo-terminal.
void line_commands_table(const Options& options) {
  constexpr std::uintmax_t real_save_size = 37856;
  const std::string folder = options.work + "/line-saves";
  fresh_demo_saves(options, folder);
  for (const char digit : {'0', '1', '2', '3'}) {
    std::string name = folder + "/CIVIL0.SVE";
    // The digit stands before the four characters of .SVE, thus fifth from the end, however long
    // the folder's path is.
    name[name.size() - 5] = digit;
    // resize_file fills a shorter file up with zero bytes and cuts a longer one, so the four files
    // end at exactly the same size.
    std::filesystem::resize_file(name, real_save_size);
  }
  const std::string saves = folder + "/";
  struct Line {
    const char* what;
    // The --set row that writes needs two commands: with one value repeated, the program would
    // find it already stored from the second run on.
    std::vector<std::vector<std::string>> commands;  // taken in turn, run after run
  };
  const Line lines[] = {
      {"`--version` (start and end only)", {{options.varnhol, "--version"}}},
      {"`--list`", {{options.varnhol, "--list", saves}}},
      {"`--list --json`", {{options.varnhol, "--list", "--json", saves}}},
      {"`--set 1 difficulty=...` (writes and syncs)",
       {{options.varnhol, "--set", "1", "difficulty=Prince", saves},
        {options.varnhol, "--set", "1", "difficulty=King", saves}}},
      {"`--set 1 difficulty=King`, already stored (reads only)",
       {{options.varnhol, "--set", "1", "difficulty=King", saves}}},
  };
  std::printf(
      "The line commands on four saves of 37,856 bytes; medians of %d runs\n\n"
      "| command | ms |\n| --- | ---: |\n",
      options.runs);
  for (const Line& line : lines) {
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(options.runs));
    for (int run = 0; run < options.runs; ++run) {
      // Run 0 takes the first command, run 1 the second, run 2 the first again; a row with a
      // single command repeats it.
      ms.push_back(run_ms(line.commands[static_cast<std::size_t>(run) % line.commands.size()]));
    }
    std::printf("| %s | %s |\n", line.what, decimal(median(ms)).c_str());
  }
  // The overview that --list stands beside: start to the first complete screen.
  std::vector<double> first_screen_ms;
  for (int run = 0; run < options.runs; ++run) {
    Program program{{options.varnhol, saves}, options.terminal_type};
    // A single q leaves the overview without an edit, so the saves stay the same for each of these
    // runs.
    const Recording recording = record(program, {quit}, Timing{});
    if (!recording.ended) throw std::runtime_error("the overview did not end on q");
    first_screen_ms.push_back(recording.segments.front().last_byte_ms);
  }
  std::printf("| the screens: first complete overview (pseudo-terminal) | %s |\n\n",
              decimal(median(first_screen_ms)).c_str());
  std::fflush(stdout);
}

// The Windows program under Wine, whose console Wine draws on the pseudo-terminal: the bytes one
// pointer move on the overview sends, and how long 5,000 keys pasted at once (H and P in turn,
// each of which moves the pointer) take until the q behind them has ended the program.
int windows_with(const Options& options) {
  const std::string folder = options.work + "/windows-saves";
  fresh_demo_saves(options, folder);
  std::string typed = "Z:" + folder + "/";
  std::replace(typed.begin(), typed.end(), '/', '\\');
  Program program;
  program.terminal_type = options.terminal_type;
  program.arguments = {"wine", options.windows, typed};
  std::string paste;
  // Even k gives P and odd k gives H, 2,500 of each. The q comes last, so the end of the program
  // shows that the keys before it have been taken.
  for (int k = 0; k < 5000; ++k) paste += k % 2 == 0 ? 'P' : 'H';
  paste += 'q';

  std::vector<double> move_bytes;
  std::vector<double> drain_ms;
  for (int run = 0; run < options.runs; ++run) {
    const Recording recording =
        record(program, {down, up, down, up, quit}, Timing{1500, 400, 20000});
    if (recording.segments.size() < 5) throw std::runtime_error("the Windows program ended early");
    // Segment 0 is the start and 1 to 4 are the moves, so each run adds four samples to the median
    // of bytes but only one to that of the paste.
    for (std::size_t segment = 1; segment <= 4; ++segment) {
      move_bytes.push_back(static_cast<double>(recording.segments[segment].bytes.size()));
    }
    const double drained = paste_drain_ms(program, paste, Timing{1500, 400, 60000});
    // A negative result stands for a paste after which the program did not end in time.
    if (drained < 0) throw std::runtime_error("the paste did not end the Windows program");
    drain_ms.push_back(drained);
  }
  std::printf("| the Windows program under Wine (%d runs, medians) | |\n| --- | ---: |\n",
              options.runs);
  std::printf("| overview pointer move: bytes | %.0f |\n", median(move_bytes));
  std::printf("| 5,000 pasted keys and q: ms until the end | %.0f |\n", median(drain_ms));
  return 0;
}

int main_with(const Options& options) {
  // Must come before the first call of fewest_bytes, which prices cursor moves and erases with the
  // capabilities stored here. An unknown terminal type throws at this point, before anything is
  // measured.
  load_terminal_description(options.terminal_type);
  ::mkdir(options.work.c_str(), 0777);
  if (!options.folder_only) line_commands_table(options);
  if (options.lines_only) return 0;
  large_folder_table(options);
  if (options.folder_only) return 0;
  // callgrind_instructions builds the same path itself when it renews the saves, so the two have
  // to stay alike.
  const std::string saves = options.work + "/saves";
  const std::string floor_screens = options.work + "/floor-screens";
  // The order matters: Varnhol is first because the floor needs its recording in the same round
  // and because contenders[0] is used again below. The two menu programs must stay from index 2
  // on, where the loop below appends their entries; their last number, 4, is the count of those
  // entries.
  std::vector<Contender> contenders{
      {"varnhol", {options.varnhol, saves + "/"}, &varnhol_keys, true},
      {"floor", {options.floor, floor_screens}, &varnhol_keys, false},
      {"dialog", {"dialog", "--menu", "Choose a saved game", "12", "60", "4"}, &menu_keys, false},
      {"whiptail",
       {"whiptail", "--menu", "Choose a saved game", "12", "60", "4"},
       &menu_keys,
       false},
  };
  for (std::size_t i = 2; i < contenders.size(); ++i) {
    contenders[i].arguments.insert(contenders[i].arguments.end(), menu_entries.begin(),
                                   menu_entries.end());
  }

  std::map<std::string, Measured> measured;
  // Taking the programs in turn within each run spreads a slow spell of the machine over them all
  // instead of loading it onto one.
  for (int run = 0; run < options.runs; ++run) {
    for (const Contender& contender : contenders) {
      if (contender.fresh_saves) fresh_demo_saves(options, saves);
      // Done once, in the first round; later rounds replay the same file, so the floor's work does
      // not change from run to run.
      if (contender.name == "floor" && run == 0) {
        // Varnhol's screens as it drew them in its first run, after the start and each key.
        std::vector<const ScreenModel*> screens;
        const auto& segments = measured["varnhol"].reference->segments;
        // The last segment is left out because q has restored the terminal by then: 12 segments
        // give 11 screens, one for the start and one for each of the ten keys.
        for (std::size_t k = 0; k + 1 < segments.size(); ++k) screens.push_back(&segments[k].after);
        write_screens(floor_screens, screens);
      }
      Program program{contender.arguments, options.terminal_type};
      Recording recording = record(program, *contender.keys, Timing{});
      Measured& m = measured[contender.name];
      // Refers into recording, which is moved away further down in the first run, so its figures
      // have to be taken before that.
      const Segment& start = recording.segments.front();
      m.first_screen_ms.push_back(start.last_byte_ms);
      m.first_screen_bytes.push_back(static_cast<double>(start.bytes.size()));
      m.peak_kib.push_back(static_cast<double>(recording.peak_kib));
      // Only a warning: the samples of this run are kept, and the tables are still printed.
      if (!recording.ended)
        std::fprintf(stderr, "%s did not end after its last key\n", contender.name.c_str());
      const int unknown = recording.segments.back().after.unknown_sequences();
      if (unknown > 0) {
        std::fprintf(stderr, "%s wrote %d sequences the screen model does not know\n",
                     contender.name.c_str(), unknown);
      }
      if (!m.reference) {
        dump_segments(options, contender, recording);
        m.reference = std::move(recording);
      } else {
        const auto& reference = m.reference->segments;
        bool same = reference.size() == recording.segments.size();
        // Sizes are compared, not contents. If the segment counts differ, same is already false
        // and the loop does not start, so neither list is read past its end.
        for (std::size_t i = 0; same && i < reference.size(); ++i) {
          same = reference[i].bytes.size() == recording.segments[i].bytes.size();
        }
        m.bytes_vary = m.bytes_vary || !same;
      }
    }
  }
  long start_instructions = -1;
  long moves_instructions = -1;
  long list_instructions = -1;
  long floor_start_instructions = -1;
  long floor_moves_instructions = -1;
  if (options.callgrind) {
    for (const Contender& contender : contenders) {
      // These runs come after the timed ones and fill only the instruction count, so valgrind's
      // slowness never reaches the times or the memory figures.
      measured[contender.name].instructions = callgrind_instructions(options, contender);
    }
    // Varnhol alone: the start and q, then the same with pointer moves between; the difference
    // per move is what one move costs, the cell compare of the update included.
    const std::vector<Key> start_and_quit{quit};
    // Same name and arguments as the full Varnhol contender, but only the q. Start-up and end cost
    // the same here as in the run with moves and therefore drop out of the difference.
    start_instructions = callgrind_instructions(
        options, {"varnhol", contenders[0].arguments, &start_and_quit, true});
    std::vector<Key> moves;
    // Each pair goes down one slot and back, so the pointer is on slot 0 again before the q.
    for (int i = 0; i < instruction_moves / 2; ++i) {
      moves.push_back(down);
      moves.push_back(up);
    }
    moves.push_back(quit);
    moves_instructions =
        callgrind_instructions(options, {"varnhol", contenders[0].arguments, &moves, true});
    // The floor alone, the same way: its first screen and q, then with the twenty moves.
    const auto& segments = measured["varnhol"].reference->segments;
    write_screens(floor_screens + "-start", {&segments[0].after});
    floor_start_instructions = callgrind_instructions(
        options, {"floor", {options.floor, floor_screens + "-start"}, &start_and_quit, false});
    std::vector<const ScreenModel*> moved{&segments[0].after};
    // Even i takes segment 1 (pointer on slot 1) and odd i segment 2 (back on slot 0), matching
    // the Down and Up keys. With the start that makes 21 screens for 20 moves.
    for (int i = 0; i < instruction_moves; ++i) moved.push_back(&segments[1 + i % 2].after);
    write_screens(floor_screens + "-moves", moved);
    floor_moves_instructions = callgrind_instructions(
        options, {"floor", {options.floor, floor_screens + "-moves"}, &moves, false});
    // The line command that reads the same saves and draws nothing.
    const std::vector<Key> no_keys;
    // No keys are needed, as --list ends by itself.
    list_instructions = callgrind_instructions(
        options, {"varnhol", {options.varnhol, "--list", saves + "/"}, &no_keys, true});
  }

  const Measured& v = measured["varnhol"];
  const Measured& f = measured["floor"];
  const Measured& d = measured["dialog"];
  const Measured& w = measured["whiptail"];
  // The columns are Varnhol, floor, dialog and whiptail; the floor comes second here, as in the
  // table's heading.
  auto row = [](const std::string& what, const std::string& a, const std::string& floor,
                const std::string& b, const std::string& c) {
    std::printf("| %s | %s | %s | %s | %s |\n", what.c_str(), a.c_str(), floor.c_str(), b.c_str(),
                c.c_str());
  };
  auto first_fewest = [](const Measured& m) {
    const Segment& start = m.reference->segments.front();
    return number(static_cast<double>(fewest_bytes(start.before, start.after)));
  };
  // Only TERM and the number of runs come from the options. The language and the screen size are
  // fixed text and have to be changed by hand if the setup changes.
  std::printf("TERM=%s, LANG=C.UTF-8, 80x25; medians of %d runs\n\n", options.terminal_type.c_str(),
              options.runs);
  row("", "Varnhol", "no-curses floor", "`dialog --menu`", "`whiptail --menu`");
  row("---", "---:", "---:", "---:", "---:");
  row("first complete screen: bytes", number(median(v.first_screen_bytes)),
      number(median(f.first_screen_bytes)), number(median(d.first_screen_bytes)),
      number(median(w.first_screen_bytes)));
  row("first complete screen: fewest bytes of its cells", first_fewest(v), first_fewest(f),
      first_fewest(d), first_fewest(w));
  row("first complete screen: ms", decimal(median(v.first_screen_ms)),
      decimal(median(f.first_screen_ms)), decimal(median(d.first_screen_ms)),
      decimal(median(w.first_screen_ms)));
  // The floor answers the same keys with the same screens, so Varnhol's segment numbers fit it
  // too; the menu programs have their own.
  row("pointer move (peers: menu move): bytes / fewest",
      against_fewest(*v.reference, varnhol_pointer_move),
      against_fewest(*f.reference, varnhol_pointer_move),
      against_fewest(*d.reference, menu_first_move), against_fewest(*w.reference, menu_first_move));
  row("editor highlight move (peers: next menu move): bytes / fewest",
      against_fewest(*v.reference, varnhol_highlight_move),
      against_fewest(*f.reference, varnhol_highlight_move),
      against_fewest(*d.reference, menu_second_move),
      against_fewest(*w.reference, menu_second_move));
  // The menu programs have no counterpart to this screen, hence the dashes.
  row("discovery change's screen: bytes / fewest",
      against_fewest(*v.reference, varnhol_discovery_screen),
      against_fewest(*f.reference, varnhol_discovery_screen), "-", "-");
  row("peak resident memory, KiB", number(median(v.peak_kib)), number(median(f.peak_kib)),
      number(median(d.peak_kib)), number(median(w.peak_kib)));
  if (options.callgrind) {
    row("instructions, start + ten keys + end (callgrind)",
        number(static_cast<double>(v.instructions)), number(static_cast<double>(f.instructions)),
        number(static_cast<double>(d.instructions)), number(static_cast<double>(w.instructions)));
  }
  if (options.callgrind) {
    // One move costs the difference of the two runs divided by 20: 1,400,000 instructions with
    // moves and 1,000,000 without would give 20,000. The conversion to double comes before the
    // division, so rounding happens only once, in number().
    std::printf(
        "\nVarnhol's instructions (callgrind), beside the floor's:\n\n| | Varnhol | floor |\n"
        "| --- | ---: | ---: |\n"
        "| start and q | %s | %s |\n| one pointer move on the overview (%d moves, the "
        "difference) | %s | %s |\n| `--list` on the same saves | %s | - |\n",
        number(static_cast<double>(start_instructions)).c_str(),
        number(static_cast<double>(floor_start_instructions)).c_str(), instruction_moves,
        number(static_cast<double>(moves_instructions - start_instructions) / instruction_moves)
            .c_str(),
        number(static_cast<double>(floor_moves_instructions - floor_start_instructions) /
               instruction_moves)
            .c_str(),
        number(static_cast<double>(list_instructions)).c_str());
  }
  // The map is ordered by name, so the notes come out alphabetically and not in the order of the
  // columns.
  for (const auto& [name, m] : measured) {
    if (m.bytes_vary)
      std::printf("\nNote: %s wrote a different number of bytes in some runs.\n", name.c_str());
  }

  std::printf(
      "\nVarnhol, every key:\n\n| # | key | what it changes | bytes / fewest |\n"
      "| ---: | --- | --- | ---: |\n");
  const auto& segments = v.reference->segments;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const bool last = i + 1 == segments.size();
    // The last row shows only its size, since restoring the terminal is more than a change of
    // cells. The temporary strings behind c_str() live until the whole printf call is done. A
    // segment without a description gets an empty cell.
    std::printf("| %zu | %s | %s | %s |\n", i, segments[i].label.c_str(),
                i < varnhol_key_effects.size() ? varnhol_key_effects[i] : "",
                last
                    ? (number(static_cast<double>(segments[i].bytes.size())) + " (the end)").c_str()
                    : against_fewest(*v.reference, static_cast<int>(i)).c_str());
  }
  return 0;
}

}  // namespace
}  // namespace varnhol::bench

// The function-level try turns exceptions from parsing and measuring into one line on standard
// error and status 1. Status 2 is kept for a wrong command line.
int main(int argc, char** argv) try {
  varnhol::bench::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Takes the argument after the current option and moves the loop's i onto it, so --runs 5 is
    // consumed as a pair and the 5 is not read as an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(argument + " needs a value");
      return argv[++i];
    };
    if (argument == "--varnhol")
      options.varnhol = value();
    else if (argument == "--make-demo-saves")
      options.make_demo_saves = value();
    else if (argument == "--work")
      options.work = value();
    else if (argument == "--term")
      options.terminal_type = value();
    else if (argument == "--runs")
      options.runs = std::atoi(value().c_str());
    else if (argument == "--dump")
      options.dump = value();
    else if (argument == "--no-callgrind")
      options.callgrind = false;
    else if (argument == "--folder-only")
      options.folder_only = true;
    else if (argument == "--lines-only")
      options.lines_only = true;
    else if (argument == "--windows")
      options.windows = value();
    else if (argument == "--floor")
      options.floor = value();
    else {
      std::fprintf(stderr,
                   "usage: varnhol-bench --varnhol PATH --make-demo-saves PATH [--term TYPE] "
                   "[--runs N] [--work DIR] [--dump DIR] [--no-callgrind] [--folder-only] "
                   "[--lines-only] [--windows VARNHOL.EXE] [--floor PATH]\n");
      return 2;
    }
  }
  // Also catches a --runs value that is not a number, because atoi turns it into 0. The floor
  // program may be missing only when the Windows program is given.
  if (options.varnhol.empty() || options.make_demo_saves.empty() || options.runs < 1 ||
      (options.floor.empty() && options.windows.empty())) {
    std::fprintf(stderr, "varnhol-bench: --varnhol, --make-demo-saves and --floor are needed\n");
    return 2;
  }
  // --windows takes precedence: the table options and --floor have no effect beside it.
  if (!options.windows.empty()) return varnhol::bench::windows_with(options);
  return varnhol::bench::main_with(options);
} catch (const std::exception& error) {
  std::fprintf(stderr, "varnhol-bench: %s\n", error.what());
  return 1;
}
