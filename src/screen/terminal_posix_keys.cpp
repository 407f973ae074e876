/*
 * Cuts the byte stream of a terminal into keys. key_strings() builds the table of known sequences,
 * and KeyReader::next() compares the start of the waiting bytes with it; what the table lacks is
 * judged by escape_following() after an Escape, or decoded as one character of the locale. Bytes
 * go in through add(), and after Incomplete the caller asks again, with `complete` set once no
 * more are expected. InterruptedKeyWaits stands apart and only decides whether a wait without a
 * key is repeated.
 */
#include "screen/terminal_posix_keys.hpp"

#include <algorithm>
#include <array>
#include <cwchar>
#include <utility>

namespace varnhol {

// "[1;5A" is a ControlSequence ending at 'A', "[1" is Unfinished, and "x" is a Character.
EscapeFollowing escape_following(std::u32string_view following) {
  if (following.empty()) return EscapeFollowing::Unfinished;
  if (following[0] != U'[' && following[0] != U'O') return EscapeFollowing::Character;
  const bool control_sequence = following[0] == U'[';
  bool intermediates = false;
  // The opener is skipped because '[' and 'O' lie in the range of final bytes themselves and would
  // end the sequence at once.
  for (const char32_t c : following.substr(1)) {
    if (c >= 0x40 && c <= 0x7E) return EscapeFollowing::ControlSequence;
    if (c >= 0x30 && c <= 0x3F && !intermediates) continue;
    // After an intermediate byte no parameter byte may follow, so "[ 1" is a Character, as is "O "
    // with its space.
    if (c >= 0x20 && c <= 0x2F && control_sequence) {
      intermediates = true;
      continue;
    }
    return EscapeFollowing::Character;
  }
  return EscapeFollowing::Unfinished;
}

bool InterruptedKeyWaits::wait_again(bool interrupted, std::chrono::steady_clock::duration waited) {
  if (!interrupted) {
    // The flag is used up here: the first silent wait after an interruption is repeated, a second
    // one in a row is not.
    const bool stale = after_interruption_;
    after_interruption_ = false;
    return stale;
  }
  after_interruption_ = true;
  // An interruption after a real wait (Ctrl+Z and fg, a resize) starts the count anew.
  if (waited > quick) quick_interruptions_ = 0;
  // The fifth quick interruption in a row gives false. One after a long wait has just reset the
  // count and is itself counted as 1.
  return ++quick_interruptions_ <= quick_interruptions_allowed;
}

namespace {

struct KeyCapability {
  std::string_view capability;
  NamedKey key;
  Modifiers modifiers;
};

constexpr Modifiers shift{true, false, false};
// clang-format off
constexpr std::array key_capabilities{
    KeyCapability{"kcuu1", NamedKey::Up, {}},       KeyCapability{"kcud1", NamedKey::Down, {}},
    KeyCapability{"kri", NamedKey::Up, shift},      KeyCapability{"kind", NamedKey::Down, shift},
    KeyCapability{"kcub1", NamedKey::Left, {}},     KeyCapability{"kcuf1", NamedKey::Right, {}},
    KeyCapability{"khome", NamedKey::Home, {}},     KeyCapability{"kend", NamedKey::End, {}},
    KeyCapability{"kpp", NamedKey::PageUp, {}},     KeyCapability{"knp", NamedKey::PageDown, {}},
    KeyCapability{"kich1", NamedKey::Insert, {}},   KeyCapability{"kdch1", NamedKey::Delete, {}},
    KeyCapability{"kf1", NamedKey::F1, {}},         KeyCapability{"kf2", NamedKey::F2, {}},
    KeyCapability{"kf3", NamedKey::F3, {}},         KeyCapability{"kf4", NamedKey::F4, {}},
    KeyCapability{"kf5", NamedKey::F5, {}},         KeyCapability{"kf6", NamedKey::F6, {}},
    KeyCapability{"kf7", NamedKey::F7, {}},         KeyCapability{"kf8", NamedKey::F8, {}},
    KeyCapability{"kf9", NamedKey::F9, {}},         KeyCapability{"kf10", NamedKey::F10, {}},
    KeyCapability{"kf11", NamedKey::F11, {}},       KeyCapability{"kf12", NamedKey::F12, {}},
    KeyCapability{"kent", NamedKey::KeypadEnter, {}},
};
// clang-format on

// The cursor keys, which a terminal sends in two forms.
constexpr std::array<std::string_view, 6> cursor_keys{"kcuu1", "kcud1", "kcub1",
                                                      "kcuf1", "khome", "kend"};

bool starts_with(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && text.substr(0, start.size()) == start;
}

// The character at the start of `bytes` in the locale's character set and its length: 0 while
// it is cut off at the end, and (size_t)-1 for bytes that are no character.
std::size_t character_at(std::string_view bytes, char32_t& character) {
  // A fresh state on each call means nothing is remembered of a cut-off character; its bytes stay
  // with the caller and are decoded again from the start when more have come.
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t length = std::mbrtowc(&wide, bytes.data(), bytes.size(), &state);
  if (length == static_cast<std::size_t>(-2)) return 0;
  if (length == static_cast<std::size_t>(-1)) return length;
  character = static_cast<char32_t>(wide);
  return length == 0 ? 1 : length;  // the NUL byte
}

}  // namespace

std::optional<KeyText> key_text_of_key_capability(std::string_view capability) {
  for (const KeyCapability& key : key_capabilities) {
    if (key.capability == capability) return dos_key_text(key.key, key.modifiers);
  }
  return std::nullopt;
}

std::vector<KeyString> key_strings(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::vector<KeyString> strings;
  const auto named = [&strings](const std::string& bytes) {
    return std::any_of(strings.begin(), strings.end(),
                       [&bytes](const KeyString& key) { return key.bytes == bytes; });
  };
  // The description's own strings go in first, so the forms added below never displace one. Where
  // two capabilities send the same bytes, the first in the list keeps them.
  for (const auto& [capability, bytes] : keys) {
    const auto key = key_text_of_key_capability(capability);
    if (!key || bytes.empty() || named(bytes)) continue;
    strings.push_back({bytes, *key});
  }
  for (const auto& [capability, bytes] : keys) {
    const bool cursor_key =
        std::find(cursor_keys.begin(), cursor_keys.end(), capability) != cursor_keys.end();
    // Only the plain three-byte form has a twin: ESC O A adds ESC [ A, and the other way round.
    if (!cursor_key || bytes.size() != 3 || bytes[0] != '\033') continue;
    if (bytes[1] != 'O' && bytes[1] != '[') continue;
    std::string other = bytes;
    other[1] = bytes[1] == 'O' ? '[' : 'O';
    // The dereference relies on each name in cursor_keys also standing in key_capabilities.
    if (!named(other)) strings.push_back({other, *key_text_of_key_capability(capability)});
  }
  if (!named("\033OM")) strings.push_back({"\033OM", dos_key_text(NamedKey::KeypadEnter, {})});
  return strings;
}

KeyReader::Next KeyReader::next(KeyText& key, bool complete) {
  if (pending_.empty()) return Next::Nothing;
  const KeyString* whole = nullptr;
  bool could_grow = false;
  // Looks for the longest key that the waiting bytes begin with, and notes whether they are
  // themselves the beginning of a longer one.
  for (const KeyString& candidate : keys_) {
    if (starts_with(pending_, candidate.bytes)) {
      if (whole == nullptr || candidate.bytes.size() > whole->bytes.size()) whole = &candidate;
    } else if (starts_with(candidate.bytes, pending_)) {
      could_grow = true;
    }
  }
  // Even a whole match waits here while a longer key is possible; taking it early would leave the
  // rest of the longer key to be read as characters.
  if (could_grow && !complete) return Next::Incomplete;
  if (whole != nullptr) {
    key = whole->key;
    pending_.erase(0, whole->bytes.size());
    return Next::Key;
  }
  // This view points into `pending_`, so it must not be read after an erase or clear.
  const std::string_view bytes = pending_;
  if (bytes[0] == '\033') {
    std::u32string following;
    std::size_t used = 1;
    EscapeFollowing shape = EscapeFollowing::Unfinished;
    // Adds one character at a time and stops as soon as the shape is decided, so that bytes typed
    // behind a sequence are not counted in `used`.
    while (shape == EscapeFollowing::Unfinished && used < bytes.size()) {
      char32_t character = 0;
      const std::size_t length = character_at(bytes.substr(used), character);
      if (length == 0) break;  // cut off: more may come
      if (length == static_cast<std::size_t>(-1)) {
        shape = EscapeFollowing::Character;  // no character: the Escape stands alone
        // Right behind the Escape this mark comes first in `following`, so only the Escape is
        // dropped below and the bad byte is left for the next call. After a '[' the '[' is still
        // first and becomes the key.
        following += U'\033';
        break;
      }
      following += character;
      used += length;
      shape = escape_following(following);
    }
    if (shape == EscapeFollowing::Unfinished && !complete) return Next::Incomplete;
    key = meaningless_key;
    if (shape == EscapeFollowing::Character) {
      if (following[0] == U'\033') {
        pending_.erase(0, 1);  // another Escape begins anew
        return Next::Key;
      }
      // Only the first character belongs to the Escape; what follows it is read anew.
      char32_t character = 0;
      // Measured again because `used` may already cover more: in ESC [ é the loop has taken both
      // characters, but only the '[' goes with the Escape.
      const std::size_t length = character_at(bytes.substr(1), character);
      key = key_text_of_character(following[0]);
      pending_.erase(0, 1 + length);
      return Next::Key;
    }
    // For ESC [ 1 ; 5 A all six bytes go. A lone Escape has `used` at 1 and goes by itself.
    pending_.erase(0, used);  // a control sequence, whole or as far as it came, is swallowed
    return Next::Key;
  }
  char32_t character = 0;
  const std::size_t length = character_at(bytes, character);
  if (length == 0) {
    if (!complete) return Next::Incomplete;
    // Length 0 means that all the waiting bytes are the start of a single character, so clearing
    // them loses no other key.
    pending_.clear();
    key = meaningless_key;
    return Next::Key;
  }
  if (length == static_cast<std::size_t>(-1)) {
    // Only one byte is dropped, so that a good character right behind it can still be read.
    pending_.erase(0, 1);
    key = meaningless_key;
    return Next::Key;
  }
  pending_.erase(0, length);
  key = key_text_of_character(character);
  return Next::Key;
}

}  // namespace varnhol
