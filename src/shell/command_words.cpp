#include "shell/command_words.hpp"

#include <utility>

namespace varnhol {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One word of a Windows command line from `at`, as the C runtime reads it: 2n backslashes before
// a quote are n backslashes and the quote opens or closes quoting, 2n + 1 are n and a quote
// character; "" inside quotes is one quote character. Leaves `at` behind the word.
std::string c_runtime_word(std::string_view text, std::size_t& at) {
  std::string word;
  bool quoted = false;
  while (at < text.size()) {
    const char c = text[at];
    if (!quoted && is_blank(c)) break;
    if (c == '\\') {
      std::size_t backslashes = 0;
      while (at < text.size() && text[at] == '\\') ++backslashes, ++at;
      if (at < text.size() && text[at] == '"') {
        word.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) word += '"', ++at;
      } else {
        word.append(backslashes, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && at + 1 < text.size() && text[at + 1] == '"') {
        word += '"';
        at += 2;
        continue;
      }
      quoted = !quoted;
      ++at;
      continue;
    }
    word += c;
    ++at;
  }
  return word;
}

}  // namespace

CommandWords CommandWords::of_arguments(std::vector<std::string> arguments) {
  CommandWords words;
  words.words_ = std::move(arguments);
  return words;
}

CommandWords CommandWords::of_text(std::string_view text) {
  CommandWords words;
  words.text_ = std::string(text);
  std::size_t at = 0;
  for (;;) {
    while (at < text.size() && is_blank(text[at])) ++at;
    if (at == text.size()) break;
    words.starts_.push_back(at);
    words.words_.push_back(c_runtime_word(text, at));
  }
  return words;
}

std::optional<std::string> CommandWords::peek() const {
  if (taken_ == words_.size()) return std::nullopt;
  return words_[taken_];
}

std::optional<std::string> CommandWords::next() {
  std::optional<std::string> word = peek();
  if (word) ++taken_;
  return word;
}

std::string CommandWords::rest() const {
  if (taken_ == words_.size()) return {};
  if (!starts_.empty()) return text_.substr(starts_[taken_]);
  std::string text;
  for (std::size_t i = taken_; i < words_.size(); ++i) {
    if (i > taken_) text += ' ';
    text += words_[i];
  }
  return text;
}

}  // namespace varnhol
