/*
 * Finds members, strings, arrays and nodes in JSON values, with null standing for both a missing
 * member and one of another type. The lookups build on one linear search and return pointers into
 * the value passed in, so that value must outlive them.
 */
#include "test_support/json_access.h"

#include "mac_wire/json_reader.h"
#include "mac_wire/json_writer.h"

namespace kiv::test_support {

const JsonValue* member(const JsonValue& object, const std::string& key) {
  const mac_wire::JsonObject* members = object.as_object();
  if (members == nullptr) return nullptr;
  for (const mac_wire::JsonMember& entry : *members) {
    // With duplicate keys the first entry wins.
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

const std::string* string_member(const JsonValue& object, const std::string& key) {
  const JsonValue* found = member(object, key);
  return found == nullptr ? nullptr : found->as_string();
}

const mac_wire::JsonArray* array_member(const JsonValue& object, const std::string& key) {
  const JsonValue* found = member(object, key);
  return found == nullptr ? nullptr : found->as_array();
}

const JsonValue* node_named(const JsonValue& result, const std::string& text) {
  const mac_wire::JsonArray* nodes = array_member(result, "nodes");
  if (nodes == nullptr) return nullptr;
  // Names are searched through the whole array before values, so a later node whose name matches
  // beats an earlier one whose value does.
  for (const char* key : {"name", "value"}) {
    for (const JsonValue& node : *nodes) {
      const std::string* shown = string_member(node, key);
      if (shown != nullptr && *shown == text) return &node;
    }
  }
  return nullptr;
}

std::optional<JsonValue> parse_json(const std::string& text) {
  return mac_wire::read_json(text).value;
}

std::string json_text(const JsonValue& value) { return mac_wire::write_json(value); }

}  // namespace kiv::test_support
