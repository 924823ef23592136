// Decoding of one request line into a Request.
//
// Accepted forms:
// - a request object tagged by "op" with exactly the keys of its kind, in any order:
//   {"op":"inspect","request":"r2","handle":"..."};
// - a request array: the kind's name, then the values of its keys in the order "request",
//   "handle", "operation": ["inspect","r2","..."];
// - an operation object tagged by "kind" ({"kind":"action","action":"AXPress"}) or an operation
//   array (["set_string","AXValue","hello"]); the kind is a name or the integer 0 (action) or
//   1 (set_string), written exactly "0" or "1";
// - a press or string attribute as its name ("AXPress") or as an object whose only key is the
//   name and whose value is null or {} ({"AXPress":null}).
// Everything else is refused; a refusal reaches the host as the end of the conversation only.
#ifndef KIV_MAC_WIRE_REQUEST_DECODER_H
#define KIV_MAC_WIRE_REQUEST_DECODER_H

#include <optional>
#include <string>
#include <string_view>

#include "request.h"

namespace kiv::mac_wire {

enum class DecodeRefusal {
  kNone,
  kJson,         // not exactly one strict JSON value
  kShape,        // neither object nor array where one is required, or an empty array
  kKind,         // "op" or "kind" missing, repeated, of a wrong type or unknown
  kKeys,         // an unknown, repeated or missing key, or an array of the wrong length
  kFieldType,    // "request", "handle" or "text" not a string
  kEnumeration,  // a press or string attribute that is not one of its names
};

struct DecodeResult {
  std::optional<Request> request;  // present when the line was accepted
  DecodeRefusal refusal = DecodeRefusal::kNone;
};

// `line` is the whole line, its final line feed included: it is read as one strict JSON value
// (json_reader.h), which is then decoded by the forms above.
DecodeResult decode_request(std::string_view line);

// The request id of any variant.
const std::string& request_id(const Request& request);

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_REQUEST_DECODER_H
