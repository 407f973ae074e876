// make-demo-saves DIR: writes four synthetic saved games into DIR, creating it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <exception>

#include "demo_saves.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make-demo-saves DIRECTORY\n", stderr);
    return 2;
  }
  if (::mkdir(argv[1], 0777) != 0 && errno != EEXIST) {
    std::perror(argv[1]);
    return 1;
  }
  try {
    varnhol::demo::write_demo_saves(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-demo-saves: %s\n", error.what());
    return 1;
  }
  return 0;
}
