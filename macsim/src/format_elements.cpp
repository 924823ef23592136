/*
 * Reads elements, attributes and values from parsed JSON into their definitions, and turns values
 * back into JSON. The readers follow the nesting: an element reads its children, attributes and
 * effects, and an effect that appends a child comes back to the element reader. Each reader
 * extends the path it was given, so the innermost failure writes the message and the callers just
 * return false. The shared context carries the error text and the known ids against which refs are
 * checked.
 */
#include "format_elements.h"

#include <cstdint>
#include <limits>

#include "format_effects.h"
#include "macsim/cf/utf.h"

namespace macsim::detail {

namespace {

// Negative pids are accepted, as any signed 32-bit value is. A failure writes no message; the
// caller adds it with the place.
bool read_pid(const Json& node, pid_t* out) {
  std::int64_t pid = 0;
  if (!read_int_in(node, std::numeric_limits<std::int32_t>::min(),
                   std::numeric_limits<std::int32_t>::max(), &pid)) {
    return false;
  }
  *out = static_cast<pid_t>(pid);
  return true;
}

// Keeps the order of the file. A child is either a ref, stored as an id alone, or a definition of
// its own, stored as a new element.
bool read_children(const ReadContext& context, const Json& children, const std::string& path,
                   std::vector<ElementDefinition::Child>* out) {
  if (!children.is_array()) {
    return fail(context.error, path, "expected an array");
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    const std::string child_path = path + "[" + std::to_string(i) + "]";
    const Json& node = children[i];
    ElementDefinition::Child child;
    if (node.is_object() && node.contains("ref")) {
      // The key "ref" decides the form, so nothing may stand beside it: {"ref": "a", "id": "b"} is
      // refused for its "id".
      if (!check_keys(node, child_path, {"ref"}, context.error) ||
          !read_ref(context, node["ref"], child_path + ".ref", &child.ref_id)) {
        return false;
      }
    } else {
      auto element = std::make_shared<ElementDefinition>();
      // A node that is no object at all, such as 3, also comes here and gets its message from the
      // element reader.
      if (!read_element(context, node, child_path, element.get())) {
        return false;
      }
      child.element = std::move(element);
    }
    out->push_back(std::move(child));
  }
  return true;
}

bool read_errors(const ReadContext& context, const Json& errors, const std::string& path,
                 std::map<std::string, AXError>* out) {
  if (!errors.is_object()) {
    return fail(context.error, path, "expected an object");
  }
  for (auto it = errors.begin(); it != errors.end(); ++it) {
    std::int64_t code = 0;
    // Zero is kAXErrorSuccess and would not be an error, so it is refused along with values
    // outside 32 bits.
    if (!read_int_in(*it, std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max(), &code) ||
        code == 0) {
      return fail(context.error, path + "." + it.key(), "expected a non-zero AXError");
    }
    (*out)[it.key()] = static_cast<AXError>(code);
  }
  return true;
}

bool read_effects(const ReadContext& context, const Json& effects, const std::string& path,
                  std::vector<Effect>* out) {
  if (!effects.is_array()) {
    return fail(context.error, path, "expected an array of effects");
  }
  for (std::size_t i = 0; i < effects.size(); ++i) {
    Effect effect;
    if (!read_effect(context, effects[i], path + "[" + std::to_string(i) + "]", &effect)) {
      return false;
    }
    out->push_back(std::move(effect));
  }
  return true;
}

// {"point": [x, y]}, {"size": [w, h]}, {"range": [location, length]} or {"ref": "id"}.
bool read_keyed_value(const ReadContext& context, const Json& node, const std::string& path,
                      Value* value) {
  // Called for objects only, after read_value has dealt with the other JSON types. The size is
  // checked first because the first entry is used right after, and an empty object has none.
  if (node.size() != 1) {
    return fail(context.error, path,
                "expected one of the keys \"point\", \"size\", \"range\", \"ref\"");
  }
  const std::string key = node.begin().key();
  const Json& inner = *node.begin();
  if (key == "ref") {
    value->kind = Value::Kind::ref;
    return read_ref(context, inner, path + ".ref", &value->ref_id);
  }
  if (key == "point" || key == "size") {
    // Points and sizes share the same two fields, so only the kind tells them apart.
    value->kind = key == "point" ? Value::Kind::point : Value::Kind::size;
    if (!inner.is_array() || inner.size() != 2 || !read_real(inner[0], &value->first) ||
        !read_real(inner[1], &value->second)) {
      return fail(context.error, path + "." + key,
                  "expected two numbers (or \"nan\", \"inf\", \"-inf\")");
    }
    return true;
  }
  if (key == "range") {
    value->kind = Value::Kind::range;
    if (!inner.is_array() || inner.size() != 2 || !read_int64(inner[0], &value->integer) ||
        !read_int64(inner[1], &value->length)) {
      return fail(context.error, path + ".range", "expected two integers");
    }
    return true;
  }
  return fail(context.error, path, "unknown key " + json_quoted(key));
}

}  // namespace

// Without a set of known ids any string is accepted and its meaning is left for later. With one,
// ids from the windows are accepted everywhere, but ids that only effects append are accepted only
// inside an effect. An appended "added" can thus be an effect's target but not a window's child.
bool read_ref(const ReadContext& context, const Json& node, const std::string& path,
              std::string* id) {
  if (!node.is_string()) {
    return fail(context.error, path, "expected an id string");
  }
  *id = node.get<std::string>();
  const KnownIds* known = context.known;
  if (known == nullptr || known->in_windows.count(*id) != 0 ||
      (context.in_effect && known->from_effects.count(*id) != 0)) {
    return true;
  }
  return fail(context.error, path, "unknown id " + json_quoted(*id));
}

bool read_value(const ReadContext& context, const Json& node, const std::string& path, Value* out) {
  Value value;
  if (node.is_null()) {
    value.kind = Value::Kind::null;
  } else if (node.is_string()) {
    value.kind = Value::Kind::string;
    const std::string& text = node.get_ref<const std::string&>();
    if (!cf::utf8_to_utf16(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                           &value.text)) {
      return fail(context.error, path, "not valid UTF-8");
    }
  } else if (node.is_boolean()) {
    value.kind = Value::Kind::boolean;
    value.flag = node.get<bool>();
  } else if (node.is_number_float()) {
    // Floats are tested before numbers in general, because is_number() is true for them too. So
    // 1.0 stays a real and 1 becomes an integer.
    value.kind = Value::Kind::real;
    value.first = node.get<double>();
  } else if (node.is_number()) {
    value.kind = Value::Kind::integer;
    // An integer that does not fit, such as 9223372036854775808, one past the signed 64-bit
    // maximum, is kept as a double instead of being refused.
    if (!read_int64(node, &value.integer)) {
      value.kind = Value::Kind::real;
      value.first = node.get<double>();
    }
  } else if (node.is_array()) {
    value.kind = Value::Kind::array;
    // Items may be of mixed kinds and may be arrays themselves. The index joins the path, so a bad
    // item reads like attributes.A[1][0]. The recursion is as deep as the JSON is nested.
    for (std::size_t i = 0; i < node.size(); ++i) {
      Value item;
      if (!read_value(context, node[i], path + "[" + std::to_string(i) + "]", &item)) {
        return false;
      }
      value.items.push_back(std::move(item));
    }
  } else if (!read_keyed_value(context, node, path, &value)) {
    return false;
  }
  *out = std::move(value);
  return true;
}

// Entries go straight into the output, so after a failure it may hold those read before the bad
// one.
bool read_attributes(const ReadContext& context, const Json& node, const std::string& path,
                     Attributes* out) {
  if (!node.is_object()) {
    return fail(context.error, path, "expected an object");
  }
  for (auto it = node.begin(); it != node.end(); ++it) {
    Value value;
    if (!read_value(context, *it, path + "." + it.key(), &value)) {
      return false;
    }
    (*out)[it.key()] = std::move(value);
  }
  return true;
}

// Every key is optional, so an empty object is a valid element. The output is assigned only at the
// end and stays as it was on failure.
bool read_element(const ReadContext& context, const Json& node, const std::string& path,
                  ElementDefinition* out) {
  std::string* error = context.error;
  if (!node.is_object()) {
    return fail(error, path, "expected an element object");
  }
  if (!check_keys(node, path,
                  {"id", "pid", "window", "attributes", "children", "settable", "actions", "errors",
                   "on_press", "press_result", "press_latency_us", "on_copy"},
                  error)) {
    return false;
  }
  ElementDefinition element;
  // Only the type is checked here; whether the id is already taken is not decided in this
  // function.
  if (node.contains("id")) {
    if (!node["id"].is_string()) {
      return fail(error, path + ".id", "expected a string");
    }
    element.id = node["id"].get<std::string>();
  }
  if (node.contains("pid")) {
    pid_t pid = 0;
    if (!read_pid(node["pid"], &pid)) {
      return fail(error, path + ".pid", "expected a 32-bit integer");
    }
    element.pid = pid;
  }
  if (node.contains("window")) {
    std::int64_t window = 0;
    if (!read_int_in(node["window"], 0, 4294967295LL, &window)) {
      return fail(error, path + ".window", "expected an integer from 0 to 4294967295");
    }
    element.window = static_cast<std::uint32_t>(window);
  }
  if (node.contains("attributes") &&
      !read_attributes(context, node["attributes"], path + ".attributes", &element.attributes)) {
    return false;
  }
  if (node.contains("children")) {
    // Set even for an empty list, so that "children": [] can be told from an element without the
    // key.
    element.has_children = true;
    if (!read_children(context, node["children"], path + ".children", &element.children)) {
      return false;
    }
  }
  if (node.contains("settable")) {
    std::vector<std::string> names;
    if (!read_string_list(node["settable"], path + ".settable", &names, error)) {
      return false;
    }
    element.settable.insert(names.begin(), names.end());
  }
  if (node.contains("actions") &&
      !read_string_list(node["actions"], path + ".actions", &element.actions, error)) {
    return false;
  }
  if (node.contains("errors") &&
      !read_errors(context, node["errors"], path + ".errors", &element.errors)) {
    return false;
  }
  if (node.contains("on_press") &&
      !read_effects(context, node["on_press"], path + ".on_press", &element.on_press)) {
    return false;
  }
  if (node.contains("press_result")) {
    std::int64_t code = 0;
    // Unlike in "errors", 0 is allowed here, since a press may well succeed.
    if (!read_int_in(node["press_result"], std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max(), &code)) {
      return fail(error, path + ".press_result", "expected an AXError");
    }
    element.press_result = static_cast<AXError>(code);
  }
  if (node.contains("press_latency_us")) {
    // The parser marks only integers without a minus sign as unsigned, so -5, 1.5 and "3" all fail
    // this one test.
    if (!node["press_latency_us"].is_number_unsigned()) {
      return fail(error, path + ".press_latency_us", "expected an integer >= 0");
    }
    element.press_latency_us = node["press_latency_us"].get<std::uint64_t>();
  }
  if (node.contains("on_copy")) {
    const Json& on_copy = node["on_copy"];
    if (!on_copy.is_object()) {
      return fail(error, path + ".on_copy", "expected an object");
    }
    for (auto it = on_copy.begin(); it != on_copy.end(); ++it) {
      // Indexing creates the entry for the attribute name before its effects are read, so an empty
      // list still leaves an entry.
      if (!read_effects(context, *it, path + ".on_copy." + it.key(), &element.on_copy[it.key()])) {
        return false;
      }
    }
  }
  *out = std::move(element);
  return true;
}

// The reverse of read_value, giving the forms that it accepts. A point of NaN and infinity becomes
// {"point":["nan","inf"]}, and arrays recurse item by item.
Json value_to_json(const Value& value) {
  switch (value.kind) {
    case Value::Kind::null:
      return nullptr;
    case Value::Kind::string:
      return cf::utf16_to_utf8(value.text);
    case Value::Kind::boolean:
      return value.flag;
    case Value::Kind::integer:
      return value.integer;
    case Value::Kind::real:
      return real_json(value.first);
    case Value::Kind::point:
    case Value::Kind::size:
      // The outer braces hold one pair of a string and a value, which the JSON library takes as an
      // object with one key. The inner list is made an array explicitly.
      return Json{{value.kind == Value::Kind::point ? "point" : "size",
                   Json::array({real_json(value.first), real_json(value.second)})}};
    case Value::Kind::range:
      return Json{{"range", Json::array({value.integer, value.length})}};
    case Value::Kind::ref:
      return Json{{"ref", value.ref_id}};
    case Value::Kind::array: {
      Json items = Json::array();
      for (const Value& item : value.items) {
        items.push_back(value_to_json(item));
      }
      return items;
    }
  }
  // Reached only for a kind that has no case above, which is then written as null.
  return nullptr;
}

}  // namespace macsim::detail
