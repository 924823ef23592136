// Reading JSON values in tests and tools: members of objects, and JSON text both ways.
#ifndef KIV_TEST_SUPPORT_JSON_ACCESS_H
#define KIV_TEST_SUPPORT_JSON_ACCESS_H

#include <optional>
#include <string>

#include "mac_wire/error_code.h"
#include "mac_wire/json_value.h"
#include "mac_wire/platform.h"

namespace kiv::test_support {

using mac_wire::JsonValue;

// The first member `key` of an object; null when `object` is no object or lacks the key.
const JsonValue* member(const JsonValue& object, const std::string& key);
// The same when it is a string, or an array.
const std::string* string_member(const JsonValue& object, const std::string& key);
const mac_wire::JsonArray* array_member(const JsonValue& object, const std::string& key);
// The first node of a snapshot result whose "name", or failing that whose "value", is `text`;
// null when there is none.
const JsonValue* node_named(const JsonValue& result, const std::string& text);
// The value of a JSON text; none when the text is not strict JSON.
std::optional<JsonValue> parse_json(const std::string& text);
std::string json_text(const JsonValue& value);

// The value or the error code of an operation's result; null when it holds the other.
inline const JsonValue* value_of(const mac_wire::OperationResult& result) {
  return std::get_if<JsonValue>(&result);
}
inline const mac_wire::ErrorCode* error_of(const mac_wire::OperationResult& result) {
  return std::get_if<mac_wire::ErrorCode>(&result);
}

}  // namespace kiv::test_support

#endif  // KIV_TEST_SUPPORT_JSON_ACCESS_H
