// A strict RFC 8259 reader: one JSON text in, a JSON value or a refusal out.
//
// - White space is space, tab, line feed and carriage return only (a byte order mark is not).
// - Strings must be valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), hold
//   no raw byte below 0x20, and use only the standard escapes; "\u" surrogates must be paired.
// - Nesting of arrays and objects is bounded by kMaxJsonDepth; deeper texts are refused.
// - Objects keep their members in text order, duplicate keys included.
// - Numbers: a plain integer text (no fraction, no exponent) that fits becomes kInt (it fits
//   int64) or kUint (above int64, fits uint64). Every other number becomes kFloat: a fraction or
//   an exponent, an integer beyond the 64-bit ranges, and "-0", which becomes the float -0.0 so
//   that it stays distinguishable from "0". A float beyond the double range becomes infinite.
#ifndef KIV_MAC_WIRE_JSON_READER_H
#define KIV_MAC_WIRE_JSON_READER_H

#include <cstddef>
#include <optional>
#include <string_view>

#include "json_value.h"

namespace kiv::mac_wire {

inline constexpr int kMaxJsonDepth = 1000;

enum class JsonRefusal {
  kNone,
  kUnexpectedEnd,    // the text ends inside a value, or holds no value
  kUnexpectedByte,   // a byte the grammar does not allow here
  kBadNumber,        // a number that breaks the grammar ("01", "1.", "+1", "-")
  kBadString,        // a raw byte below 0x20, a bad escape or an unpaired surrogate
  kBadUtf8,          // a byte sequence that is not well-formed UTF-8
  kTooDeep,          // more than kMaxJsonDepth nested arrays and objects
  kTrailingContent,  // something other than white space after the value
};

struct JsonReadResult {
  std::optional<JsonValue> value;  // present when the text was accepted
  JsonRefusal refusal = JsonRefusal::kNone;
  std::size_t offset = 0;  // where a refusal was found
};

// Reads `text` as exactly one JSON value with optional white space around it.
JsonReadResult read_json(std::string_view text);

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_JSON_READER_H
