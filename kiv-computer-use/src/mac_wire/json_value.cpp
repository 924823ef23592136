#include "json_value.h"

#include <cstdio>
#include <cstdlib>

namespace kiv::mac_wire {

namespace {
[[noreturn]] void wrong_type(const char* what) {
  std::fprintf(stderr, "JsonValue::%s on a value of another type\n", what);
  std::abort();
}
}  // namespace

JsonValue JsonValue::boolean(bool value) {
  JsonValue v;
  v.type_ = Type::kBool;
  v.bool_ = value;
  return v;
}

JsonValue JsonValue::integer(std::int64_t value) {
  JsonValue v;
  v.type_ = Type::kInt;
  v.int_ = value;
  return v;
}

JsonValue JsonValue::unsigned_integer(std::uint64_t value) {
  JsonValue v;
  v.type_ = Type::kUint;
  v.uint_ = value;
  return v;
}

JsonValue JsonValue::number(double value) {
  JsonValue v;
  v.type_ = Type::kFloat;
  v.float_ = value;
  return v;
}

JsonValue JsonValue::string(std::string value) {
  JsonValue v;
  v.type_ = Type::kString;
  v.string_ = std::move(value);
  return v;
}

JsonValue JsonValue::array(JsonArray elements) {
  JsonValue v;
  v.type_ = Type::kArray;
  v.array_ = std::move(elements);
  return v;
}

JsonValue JsonValue::object(JsonObject members) {
  JsonValue v;
  v.type_ = Type::kObject;
  v.object_ = std::move(members);
  return v;
}

void JsonValue::push_back(JsonValue element) {
  if (type_ != Type::kArray) wrong_type("push_back");
  array_.push_back(std::move(element));
}

void JsonValue::add_member(std::string key, JsonValue value) {
  if (type_ != Type::kObject) wrong_type("add_member");
  object_.emplace_back(std::move(key), std::move(value));
}

bool JsonValue::operator==(const JsonValue& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case Type::kNull: return true;
    case Type::kBool: return bool_ == other.bool_;
    case Type::kInt: return int_ == other.int_;
    case Type::kUint: return uint_ == other.uint_;
    case Type::kFloat: return float_ == other.float_;
    case Type::kString: return string_ == other.string_;
    case Type::kArray: return array_ == other.array_;
    case Type::kObject: return object_ == other.object_;
  }
  return false;
}

}  // namespace kiv::mac_wire
