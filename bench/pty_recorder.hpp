// Runs a program in a fresh 80x25 pseudo-terminal, sends it keys one at a time and records every
// byte it writes, split per key: what came after a key until the output was quiet.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "screen_model.hpp"

namespace varnhol::bench {

using terminal_text::ScreenModel;

struct Key {
  std::string name;
  std::string bytes;              // as a terminal sends it in normal cursor-key mode
  std::string application_bytes;  // after the program asked for application cursor keys
};

struct Program {
  std::vector<std::string> arguments;  // the first is the program
  std::string terminal_type;
};

struct Timing {
  int quiet_ms = 250;      // the first screen counts as complete after this long without a byte
  int key_quiet_ms = 150;  // and the answer to a key after this long
  int limit_ms = 5000;
};

struct Segment {
  std::string label;  // "start" or the key's name
  std::string bytes;
  double last_byte_ms = 0;  // after the key was sent, or after the start
  ScreenModel before{25, 80};
  ScreenModel after{25, 80};
};

struct Recording {
  std::vector<Segment> segments;  // the start, then one per key; the last key ends the program
  rusage usage{};
  // The program's own high-water mark of resident memory (VmHWM), read after every segment while
  // it runs. The rusage of the child would count the recorder's pages from before exec.
  long peak_kib = 0;
  int status = 0;
  bool ended = false;  // the program ended by itself after the last key
};

Recording record(const Program& program, const std::vector<Key>& keys, const Timing& timing);

// Starts the program, waits for its first screen, then writes `paste` in one go, as a terminal
// passes on pasted text, and gives the milliseconds from the first byte of it until the program
// has ended (the paste's last key must end it); a negative number when it did not end in time.
double paste_drain_ms(const Program& program, const std::string& paste, const Timing& timing);

}  // namespace varnhol::bench
