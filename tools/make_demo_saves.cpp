// make-demo-saves DIR: writes four synthetic saved games into DIR, creating it.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "demo_saves.hpp"

// Exits with 2 for wrong usage, 1 when the directory or a file fails, and 0 on success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make-demo-saves DIRECTORY\n", stderr);
    return 2;
  }
  std::error_code refused;
  // A directory that already exists is no error. Only the last part of the path is created, so its
  // parent must exist.
  std::filesystem::create_directory(argv[1], refused);
  if (refused) {
    std::fprintf(stderr, "%s: %s\n", argv[1], refused.message().c_str());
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
