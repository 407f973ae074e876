#include "shell/command_line.hpp"

#include <array>

namespace varnhol {

namespace {

constexpr std::array<std::string_view, 3> help_requests{"-h", "--help", "/?"};

bool is_help_request(std::string_view text) {
  for (const auto request : help_requests) {
    if (text.size() != request.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
      same = same && c == request[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

std::string command_line_text(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

std::optional<std::string> save_directory_from(std::string_view command_line) {
  const auto first = command_line.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view text = command_line.substr(first);
  if (is_help_request(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace varnhol
