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

// A value of `type` whose `field` holds `content`.
template <typename Field, typename Content>
JsonValue JsonValue::make(Type type, Field JsonValue::*field, Content&& content) {
  JsonValue value;
  value.type_ = type;
  value.*field = std::forward<Content>(content);
  return value;
}

JsonValue JsonValue::boolean(bool value) { return make(Type::kBool, &JsonValue::bool_, value); }
JsonValue JsonValue::integer(std::int64_t value) { return make(Type::kInt, &JsonValue::int_, value); }
JsonValue JsonValue::unsigned_integer(std::uint64_t value) {
  return make(Type::kUint, &JsonValue::uint_, value);
}
JsonValue JsonValue::number(double value) { return make(Type::kFloat, &JsonValue::float_, value); }
JsonValue JsonValue::string(std::string value) {
  return make(Type::kString, &JsonValue::string_, std::move(value));
}
JsonValue JsonValue::array(JsonArray elements) {
  return make(Type::kArray, &JsonValue::array_, std::move(elements));
}
JsonValue JsonValue::object(JsonObject members) {
  return make(Type::kObject, &JsonValue::object_, std::move(members));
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
