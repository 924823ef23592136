// The JSON value model shared by the wire layer and the operations: null, boolean, integer (signed
// or unsigned 64-bit), 64-bit float, string (UTF-8), array and object.
//
// An object keeps its members in insertion order; the writer sorts them by key bytes. Values built
// by the program hold each key once; the reader keeps duplicate keys, and request decoding refuses
// them.
//
// A value holds only the field of its type (a tagged union), so that a value is small: a snapshot
// result holds thousands of them, and the reader makes one per element and member.
#ifndef KIV_MAC_WIRE_JSON_VALUE_H
#define KIV_MAC_WIRE_JSON_VALUE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kiv::mac_wire {

class JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonMember = std::pair<std::string, JsonValue>;
using JsonObject = std::vector<JsonMember>;

class JsonValue {
 public:
  enum class Type { kNull, kBool, kInt, kUint, kFloat, kString, kArray, kObject };

  JsonValue() noexcept : int_(0) {}  // null
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue() { destroy(); }

  static JsonValue null() { return JsonValue(); }
  static JsonValue boolean(bool value);
  static JsonValue integer(std::int64_t value);
  static JsonValue unsigned_integer(std::uint64_t value);
  static JsonValue number(double value);
  static JsonValue string(std::string value);
  static JsonValue array(JsonArray elements = {});
  static JsonValue object(JsonObject members = {});

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::kNull; }

  // Each accessor gives null when the value is of another type.
  const bool* as_bool() const { return type_ == Type::kBool ? &bool_ : nullptr; }
  const std::int64_t* as_int() const { return type_ == Type::kInt ? &int_ : nullptr; }
  const std::uint64_t* as_uint() const { return type_ == Type::kUint ? &uint_ : nullptr; }
  const double* as_float() const { return type_ == Type::kFloat ? &float_ : nullptr; }
  const std::string* as_string() const { return type_ == Type::kString ? &string_ : nullptr; }
  const JsonArray* as_array() const { return type_ == Type::kArray ? &array_ : nullptr; }
  const JsonObject* as_object() const { return type_ == Type::kObject ? &object_ : nullptr; }
  std::string* as_string() { return type_ == Type::kString ? &string_ : nullptr; }
  JsonArray* as_array() { return type_ == Type::kArray ? &array_ : nullptr; }
  JsonObject* as_object() { return type_ == Type::kObject ? &object_ : nullptr; }

  // Appends to an array or an object; the value must be of that type.
  void push_back(JsonValue element);
  void add_member(std::string key, JsonValue value);

  // Structural equality; objects compare member by member in their stored order.
  bool operator==(const JsonValue& other) const;
  bool operator!=(const JsonValue& other) const { return !(*this == other); }

 private:
  // Ends the life of the field of the current type; the value is then null.
  void destroy() noexcept;
  // Copies the field of a boolean or number.
  void copy_scalar(const JsonValue& other) noexcept;
  // Makes this null value hold what `other` holds, by moving; `other` is then null.
  void take(JsonValue& other) noexcept;

  Type type_ = Type::kNull;
  union {
    bool bool_;
    std::int64_t int_;
    std::uint64_t uint_;
    double float_;
    std::string string_;
    JsonArray array_;
    JsonObject object_;
  };
};

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_JSON_VALUE_H
