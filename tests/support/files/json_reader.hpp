// A strict reader of JSON text (RFC 8259), for the tests that read back what the program prints
// as JSON: it takes nothing that a strict parser elsewhere would refuse (a raw control character
// in a string, bytes that are no UTF-8, an unpaired surrogate, a trailing comma, text after the
// value), and gives each string's characters as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnhol::testing {

struct JsonMember;

struct JsonValue {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a string's characters in UTF-8, or a number as written
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;  // in the order written

  // The member of an object by its name; nothing when there is none.
  const JsonValue* member(std::string_view name) const;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

struct JsonRead {
  std::optional<JsonValue> value;
  std::string error;  // what was wrong and where, when there is no value
};

JsonRead read_json(std::string_view text);

}  // namespace varnhol::testing
