/*
 * Builds filler slot contents from demo slot 0, lists a directory's entry names and turns a thrown
 * Failure into a value tests can inspect.
 */
#include "savefile_helpers.hpp"

#include <algorithm>
#include <filesystem>

#include "demo_saves.hpp"

namespace varnhol::testing {

Bytes filler_save(std::uint32_t seed, std::size_t length) {
  return demo::make_save(demo::demo_slot(0), seed, length);
}

std::vector<std::string> listing(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, and callers compare whole vectors.
  std::sort(names.begin(), names.end());
  return names;
}

// Empty when access returns normally; other exception types pass through.
std::optional<Failure> failure_of(const std::function<void()>& access) {
  try {
    access();
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

}  // namespace varnhol::testing
