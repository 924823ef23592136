#include "json_value.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

namespace kiv::mac_wire {

namespace {
[[noreturn]] void wrong_type(const char* what) {
  std::fprintf(stderr, "JsonValue::%s on a value of another type\n", what);
  std::abort();
}
}  // namespace

void JsonValue::destroy() noexcept {
  switch (type_) {
    case Type::kString:
      string_.~basic_string();
      break;
    case Type::kArray:
      array_.~JsonArray();
      break;
    case Type::kObject:
      object_.~JsonObject();
      break;
    default:
      break;
  }
  type_ = Type::kNull;
  int_ = 0;
}

void JsonValue::copy_scalar(const JsonValue& other) noexcept {
  switch (other.type_) {
    case Type::kBool:
      bool_ = other.bool_;
      break;
    case Type::kInt:
      int_ = other.int_;
      break;
    case Type::kUint:
      uint_ = other.uint_;
      break;
    case Type::kFloat:
      float_ = other.float_;
      break;
    default:
      break;
  }
}

void JsonValue::take(JsonValue& other) noexcept {
  switch (other.type_) {
    case Type::kString:
      new (&string_) std::string(std::move(other.string_));
      break;
    case Type::kArray:
      new (&array_) JsonArray(std::move(other.array_));
      break;
    case Type::kObject:
      new (&object_) JsonObject(std::move(other.object_));
      break;
    default:
      copy_scalar(other);
      break;
  }
  type_ = other.type_;
  other.destroy();
}

JsonValue::JsonValue(const JsonValue& other) : int_(0) {
  switch (other.type_) {
    case Type::kString:
      new (&string_) std::string(other.string_);
      break;
    case Type::kArray:
      new (&array_) JsonArray(other.array_);
      break;
    case Type::kObject:
      new (&object_) JsonObject(other.object_);
      break;
    default:
      copy_scalar(other);
      break;
  }
  type_ = other.type_;
}

JsonValue::JsonValue(JsonValue&& other) noexcept : int_(0) { take(other); }

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) {
    JsonValue copy(other);
    destroy();
    take(copy);
  }
  return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this != &other) {
    destroy();
    take(other);
  }
  return *this;
}

JsonValue JsonValue::boolean(bool value) {
  JsonValue made;
  made.type_ = Type::kBool;
  made.bool_ = value;
  return made;
}

JsonValue JsonValue::integer(std::int64_t value) {
  JsonValue made;
  made.type_ = Type::kInt;
  made.int_ = value;
  return made;
}

JsonValue JsonValue::unsigned_integer(std::uint64_t value) {
  JsonValue made;
  made.type_ = Type::kUint;
  made.uint_ = value;
  return made;
}

JsonValue JsonValue::number(double value) {
  JsonValue made;
  made.type_ = Type::kFloat;
  made.float_ = value;
  return made;
}

JsonValue JsonValue::string(std::string value) {
  JsonValue made;
  new (&made.string_) std::string(std::move(value));
  made.type_ = Type::kString;
  return made;
}

JsonValue JsonValue::array(JsonArray elements) {
  JsonValue made;
  new (&made.array_) JsonArray(std::move(elements));
  made.type_ = Type::kArray;
  return made;
}

JsonValue JsonValue::object(JsonObject members) {
  JsonValue made;
  new (&made.object_) JsonObject(std::move(members));
  made.type_ = Type::kObject;
  return made;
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
    case Type::kNull:
      return true;
    case Type::kBool:
      return bool_ == other.bool_;
    case Type::kInt:
      return int_ == other.int_;
    case Type::kUint:
      return uint_ == other.uint_;
    case Type::kFloat:
      return float_ == other.float_;
    case Type::kString:
      return string_ == other.string_;
    case Type::kArray:
      return array_ == other.array_;
    case Type::kObject:
      return object_ == other.object_;
  }
  return false;
}

}  // namespace kiv::mac_wire
