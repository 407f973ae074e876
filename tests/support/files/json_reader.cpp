/*
 * Parses JSON by recursive descent, in one forward pass over the caller's text. Every parsing
 * method starts at the shared offset at_ and moves it past what it took; value_into() picks the
 * method from the next character, and arrays and objects call it again for their contents. A
 * method that fails leaves a message through fail() and returns false, which its callers hand
 * straight up, so read() can add the offset where parsing stopped. Numbers are checked for form
 * but stay text.
 */
#include "json_reader.hpp"

#include <cstdint>

namespace varnhol::testing {

namespace {

// Encodes a code point given by an escape. It checks nothing, so the caller must have ruled out
// surrogates. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82
// AC.
void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Holds a view, not a copy, so the text must outlive the reader. The offset is never set back, so
// a reader serves for one read().
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  JsonRead read() {
    JsonRead read;
    JsonValue value;
    if (skip_blanks(), !value_into(value)) {
      read.error = error_ + " at byte " + std::to_string(at_);
      return read;
    }
    // Only blanks may follow the value: "1 2" stops with at_ at 2 and is refused there.
    if (skip_blanks(), at_ != text_.size()) {
      read.error = "text after the value at byte " + std::to_string(at_);
      return read;
    }
    read.value = std::move(value);
    return read;
  }

 private:
  bool fail(std::string error) {
    error_ = std::move(error);
    return false;
  }
  bool more() const { return at_ < text_.size(); }
  // The NUL given at the end matches no token, so callers can compare without checking the bounds
  // first.
  char peek() const { return more() ? text_[at_] : '\0'; }
  void skip_blanks() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }
  // Near the end substr() gives a shorter piece, which compares unequal, so "tr" fails. Letters
  // after the word are left to the caller: "truex" is refused as text after the value.
  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return fail("no value");
    at_ += word.size();
    return true;
  }

  bool value_into(JsonValue& value) {
    switch (peek()) {
      case '{': return object_into(value);
      case '[': return array_into(value);
      case '"': value.kind = JsonValue::Kind::String; return string_into(value.text);
      case 't': value.kind = JsonValue::Kind::Boolean, value.boolean = true; return literal("true");
      case 'f': value.kind = JsonValue::Kind::Boolean; return literal("false");
      case 'n': value.kind = JsonValue::Kind::Null; return literal("null");
      // Any other character, and the end of the text, lands here and fails in number_into() as "no
      // value".
      default: value.kind = JsonValue::Kind::Number; return number_into(value.text);
    }
  }

  bool digits() {
    const std::size_t start = at_;
    while (peek() >= '0' && peek() <= '9') ++at_;
    return at_ > start;
  }

  bool number_into(std::string& text) {
    const std::size_t start = at_;
    if (peek() == '-') ++at_;
    // A leading zero stands alone: for "012" the number ends after the 0, and the caller then
    // refuses the 1.
    if (peek() == '0') {
      ++at_;
    } else if (!digits()) {
      return fail("no value");
    }
    if (peek() == '.' && (++at_, !digits())) return fail("no digit after the point");
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digits()) return fail("no digit in the exponent");
    }
    text = std::string(text_.substr(start, at_ - start));
    return true;
  }

  bool hex4(std::uint32_t& unit) {
    // at_ never passes the size, so the subtraction cannot wrap.
    if (text_.size() - at_ < 4) return fail("a \\u escape cut off");
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fail("no hex digit in a \\u escape");
      }
    }
    return true;
  }

  // One UTF-8 character of the text, checked as strictly as a decoder must.
  bool character_into(std::string& out) {
    const auto lead = static_cast<unsigned char>(text_[at_]);
    int length = 0;
    std::uint32_t c = 0;
    // The bytes 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only begin overlong
    // forms, and those above 0xF4 would pass U+10FFFF.
    if (lead < 0x80) {
      length = 1, c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, c = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, c = lead & 0x07u;
    } else {
      return fail("a byte that starts no UTF-8 character");
    }
    if (text_.size() - at_ < static_cast<std::size_t>(length)) return fail("UTF-8 cut off");
    for (int i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text_[at_ + static_cast<std::size_t>(i)]);
      if ((next & 0xC0) != 0x80) return fail("a UTF-8 character cut short");
      c = (c << 6) | (next & 0x3Fu);
    }
    // The smallest code point that needs each length, indexed by that length. E0 80 80 decodes to
    // 0, below 0x800, and is refused as overlong; ED A0 80 decodes to the surrogate 0xD800.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return fail("an overlong form, a surrogate or a code point past Unicode in UTF-8");
    }
    out.append(text_.substr(at_, static_cast<std::size_t>(length)));
    at_ += static_cast<std::size_t>(length);
    return true;
  }

  bool string_into(std::string& out) {
    ++at_;  // the opening quote
    out.clear();
    for (;;) {
      if (!more()) return fail("a string without its closing quote");
      const char c = peek();
      if (c == '"') {
        ++at_;
        return true;
      }
      // The cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and
      // count as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return fail("a raw control character in a string");
      if (c != '\\') {
        if (!character_into(out)) return false;
        continue;
      }
      ++at_;
      // A backslash at the very end yields NUL, which falls to the default case.
      const char escape = more() ? text_[at_++] : '\0';
      switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t unit = 0;
          if (!hex4(unit)) return false;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("a low surrogate alone");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low = 0;
            if (text_.substr(at_, 2) != "\\u") return fail("a high surrogate alone");
            at_ += 2;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("a high surrogate alone");
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, unit);
          break;
        }
        default: return fail("an escape JSON has not");
      }
    }
  }

  bool array_into(JsonValue& value) {
    value.kind = JsonValue::Kind::Array;
    ++at_;
    skip_blanks();
    if (peek() == ']') return ++at_, true;
    for (;;) {
      // After a comma a value must follow, so "[1,]" fails here on the bracket; only an empty
      // array closes before the loop.
      JsonValue item;
      if (skip_blanks(), !value_into(item)) return false;
      value.items.push_back(std::move(item));
      skip_blanks();
      if (peek() == ']') return ++at_, true;
      if (peek() != ',') return fail("no comma between items");
      ++at_;
    }
  }

  bool object_into(JsonValue& value) {
    value.kind = JsonValue::Kind::Object;
    ++at_;
    skip_blanks();
    if (peek() == '}') return ++at_, true;
    for (;;) {
      std::string name;
      if (skip_blanks(), peek() != '"') return fail("no name for a member");
      if (!string_into(name)) return false;
      if (skip_blanks(), peek() != ':') return fail("no colon after a member's name");
      ++at_;
      JsonValue member;
      if (skip_blanks(), !value_into(member)) return false;
      // Repeated names are all kept; member() finds the first.
      value.members.push_back({std::move(name), std::move(member)});
      skip_blanks();
      if (peek() == '}') return ++at_, true;
      if (peek() != ',') return fail("no comma between members");
      ++at_;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

// The pointer leads into this value's own members, so it lasts only while they stay unchanged. A
// value that is no object has no members and gives nullptr.
const JsonValue* JsonValue::member(std::string_view name) const {
  for (const auto& [own, value] : members) {
    if (own == name) return &value;
  }
  return nullptr;
}

JsonRead read_json(std::string_view text) { return Reader(text).read(); }

}  // namespace varnhol::testing
