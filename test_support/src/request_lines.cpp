/*
 * Writes the request lines of the wire protocol as JSON text, one function for each kind of
 * request. They all go through one builder that puts "op" and "request" first and the extra
 * members after them. Press and set are both "perform" requests, told apart by the "kind" inside
 * their "operation" object.
 */
#include "test_support/request_lines.h"

#include <utility>
#include <vector>

#include "mac_wire/json_value.h"
#include "mac_wire/json_writer.h"

namespace kiv::test_support {
namespace {

using mac_wire::JsonValue;

// The extra members are taken by value, so the loop can move each one into the request. They keep
// the order given, which makes the member order of a line predictable.
std::string request_object(const std::string& op, const std::string& id,
                           std::vector<mac_wire::JsonMember> more = {}) {
  JsonValue request =
      JsonValue::object({{"op", JsonValue::string(op)}, {"request", JsonValue::string(id)}});
  for (mac_wire::JsonMember& extra : more) request.add_member(extra.first, std::move(extra.second));
  return mac_wire::write_json(request);
}

// Adds the handle and the operation, in that order; the caller must supply a complete operation
// object including its "kind".
std::string perform_line(const std::string& id, const std::string& handle, JsonValue operation) {
  return request_object(
      "perform", id, {{"handle", JsonValue::string(handle)}, {"operation", std::move(operation)}});
}

}  // namespace

std::string snapshot_line(const std::string& id) { return request_object("snapshot", id); }
std::string human_input_line(const std::string& id) { return request_object("human_input", id); }
std::string close_line(const std::string& id) { return request_object("close", id); }

// Names its element by a top-level "handle", as a perform does, but carries no operation.
std::string inspect_line(const std::string& id, const std::string& handle) {
  return request_object("inspect", id, {{"handle", JsonValue::string(handle)}});
}

std::string press_line(const std::string& id, const std::string& handle) {
  return perform_line(id, handle,
                      JsonValue::object({{"kind", JsonValue::string("action")},
                                         {"action", JsonValue::string("AXPress")}}));
}

std::string set_line(const std::string& id, const std::string& handle, const std::string& attribute,
                     const std::string& text) {
  return perform_line(id, handle,
                      JsonValue::object({{"kind", JsonValue::string("set_string")},
                                         {"attribute", JsonValue::string(attribute)},
                                         {"text", JsonValue::string(text)}}));
}

}  // namespace kiv::test_support
