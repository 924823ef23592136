// The JSON value model shared by the wire layer and the operations: null, boolean, integer (signed
// or unsigned 64-bit), 64-bit float, string (UTF-8), array and object.
//
// An object keeps its members in insertion order; the writer sorts them by key bytes. Values built
// by the program hold each key once; the reader keeps duplicate keys, and request decoding refuses
// them.
#ifndef KIV_MAC_WIRE_JSON_VALUE_H
#define KIV_MAC_WIRE_JSON_VALUE_H

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kiv::mac_wire {

class JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonMember = std::pair<std::string, JsonValue>;
using JsonObject = std::vector<JsonMember>;

class JsonValue {
 public:
  // In the order of the alternatives of Variant.
  enum class Type { kNull, kBool, kInt, kUint, kFloat, kString, kArray, kObject };

  JsonValue() = default;  // null

  static JsonValue null() { return JsonValue(); }
  static JsonValue boolean(bool value) { return made<bool>(value); }
  static JsonValue integer(std::int64_t value) { return made<std::int64_t>(value); }
  static JsonValue unsigned_integer(std::uint64_t value) { return made<std::uint64_t>(value); }
  static JsonValue number(double value) { return made<double>(value); }
  static JsonValue string(std::string value) { return made<std::string>(std::move(value)); }
  static JsonValue array(JsonArray elements = {}) { return made<JsonArray>(std::move(elements)); }
  static JsonValue object(JsonObject members = {}) { return made<JsonObject>(std::move(members)); }

  Type type() const { return static_cast<Type>(value_.index()); }
  bool is_null() const { return type() == Type::kNull; }

  // Each accessor gives null when the value is of another type.
  const bool* as_bool() const { return std::get_if<bool>(&value_); }
  const std::int64_t* as_int() const { return std::get_if<std::int64_t>(&value_); }
  const std::uint64_t* as_uint() const { return std::get_if<std::uint64_t>(&value_); }
  const double* as_float() const { return std::get_if<double>(&value_); }
  const std::string* as_string() const { return std::get_if<std::string>(&value_); }
  const JsonArray* as_array() const { return std::get_if<JsonArray>(&value_); }
  const JsonObject* as_object() const { return std::get_if<JsonObject>(&value_); }
  std::string* as_string() { return std::get_if<std::string>(&value_); }
  JsonArray* as_array() { return std::get_if<JsonArray>(&value_); }
  JsonObject* as_object() { return std::get_if<JsonObject>(&value_); }

  // Appends to an array or an object; the value must be of that type.
  void push_back(JsonValue element);
  void add_member(std::string key, JsonValue value);

  // Structural equality; objects compare member by member in their stored order.
  bool operator==(const JsonValue& other) const { return value_ == other.value_; }
  bool operator!=(const JsonValue& other) const { return !(*this == other); }

 private:
  using Variant = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double,
                               std::string, JsonArray, JsonObject>;

  template <typename T, typename Given>
  static JsonValue made(Given&& given) {
    JsonValue value;
    value.value_.emplace<T>(std::forward<Given>(given));
    return value;
  }

  Variant value_;
};

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_JSON_VALUE_H
