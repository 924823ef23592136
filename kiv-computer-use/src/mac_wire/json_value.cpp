/*
 * Appends to JSON arrays and objects in place, checking the held type first and aborting the
 * process when it does not match.
 */
#include "json_value.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kiv::mac_wire {

namespace {
[[noreturn]] void wrong_type(const char* what) {
  std::fprintf(stderr, "JsonValue::%s on a value of another type\n", what);
  std::abort();
}
}  // namespace

void JsonValue::push_back(JsonValue element) {
  JsonArray* elements = as_array();
  if (elements == nullptr) wrong_type("push_back");
  elements->push_back(std::move(element));
}

// The key is not looked up first, so adding it twice keeps both members.
void JsonValue::add_member(std::string key, JsonValue value) {
  JsonObject* members = as_object();
  if (members == nullptr) wrong_type("add_member");
  members->emplace_back(std::move(key), std::move(value));
}

}  // namespace kiv::mac_wire
