#include "desktop_format.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "utf.h"

namespace macsim::detail {

namespace {

using Json = nlohmann::json;

std::string json_quoted(const std::string& text) { return Json(text).dump(); }

bool fail(std::string* error, const std::string& path, const std::string& what) {
  *error = (path.empty() ? std::string("top level") : path) + ": " + what;
  return false;
}

bool check_keys(const Json& node, const std::string& path, std::initializer_list<const char*> keys,
                std::string* error) {
  for (auto it = node.begin(); it != node.end(); ++it) {
    bool known = false;
    for (const char* key : keys) {
      known = known || it.key() == key;
    }
    if (!known) {
      return fail(error, path, "unknown key " + json_quoted(it.key()));
    }
  }
  return true;
}

bool to_utf16(const std::string& text, std::u16string* out) {
  return utf8_to_utf16(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
}

// A number, or one of the strings "nan", "inf", "-inf".
bool read_real(const Json& node, double* out) {
  if (node.is_number()) {
    *out = node.get<double>();
    return true;
  }
  if (node.is_string()) {
    const std::string& text = node.get_ref<const std::string&>();
    if (text == "nan") {
      *out = std::numeric_limits<double>::quiet_NaN();
    } else if (text == "inf") {
      *out = std::numeric_limits<double>::infinity();
    } else if (text == "-inf") {
      *out = -std::numeric_limits<double>::infinity();
    } else {
      return false;
    }
    return true;
  }
  return false;
}

bool read_int64(const Json& node, std::int64_t* out) {
  if (node.is_number_unsigned()) {
    const std::uint64_t value = node.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return false;
    }
    *out = static_cast<std::int64_t>(value);
    return true;
  }
  if (node.is_number_integer()) {
    *out = node.get<std::int64_t>();
    return true;
  }
  return false;
}

bool read_int_in(const Json& node, std::int64_t low, std::int64_t high, std::int64_t* out) {
  std::int64_t value = 0;
  if (!read_int64(node, &value) || value < low || value > high) {
    return false;
  }
  *out = value;
  return true;
}

bool read_string_list(const Json& node, const std::string& path, std::vector<std::string>* out,
                      std::string* error) {
  if (!node.is_array()) {
    return fail(error, path, "expected an array of strings");
  }
  for (std::size_t i = 0; i < node.size(); ++i) {
    if (!node[i].is_string()) {
      return fail(error, path + "[" + std::to_string(i) + "]", "expected a string");
    }
    out->push_back(node[i].get<std::string>());
  }
  return true;
}

// Builds elements into a desktop in two passes, so that refs may name elements given later in the
// text: `collect` makes an empty element for every ELEMENT and checks its id; `fill` reads the rest
// and resolves refs. A validating builder (for the elements that effects append later) makes only
// scratch elements and resolves the ids that effects will bring to a placeholder.
class Builder {
 public:
  Builder(Desktop* desktop, std::string* error) : desktop_(desktop), error_(error) {}

  bool collect(const Json& node, const std::string& path) {
    if (!node.is_object()) {
      return fail(error_, path, "expected an element object");
    }
    auto element = std::make_shared<Element>();
    if (node.contains("id")) {
      if (!node["id"].is_string()) {
        return fail(error_, path + ".id", "expected a string");
      }
      element->id = node["id"].get<std::string>();
      if (!scratch_) {
        if (lookup(element->id) != nullptr) {
          return fail(error_, path + ".id", "duplicate id " + json_quoted(element->id));
        }
        new_ids_[element->id] = element.get();
      }
    }
    nodes_[&node] = element.get();
    created_.push_back(element);
    if (node.contains("children") && node["children"].is_array()) {
      const Json& children = node["children"];
      for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i].is_object() && !children[i].contains("ref") &&
            !collect(children[i], path + ".children[" + std::to_string(i) + "]")) {
          return false;
        }
      }
    }
    return true;
  }

  bool fill(const Json& node, const std::string& path, pid_t default_pid) {
    Element* element = nodes_.at(&node);
    if (!check_keys(node, path,
                    {"id", "pid", "window", "attributes", "children", "settable", "actions",
                     "errors", "on_press"},
                    error_)) {
      return false;
    }
    element->pid = default_pid;
    if (node.contains("pid")) {
      std::int64_t pid = 0;
      if (!read_int_in(node["pid"], std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max(), &pid)) {
        return fail(error_, path + ".pid", "expected a 32-bit integer");
      }
      element->pid = static_cast<pid_t>(pid);
    }
    if (node.contains("window")) {
      std::int64_t window = 0;
      if (!read_int_in(node["window"], 0, 4294967295LL, &window)) {
        return fail(error_, path + ".window", "expected an integer from 0 to 4294967295");
      }
      element->has_window = true;
      element->window = static_cast<std::uint32_t>(window);
    }
    if (node.contains("attributes") &&
        !read_attributes(node["attributes"], path + ".attributes", &element->attributes)) {
      return false;
    }
    if (node.contains("children")) {
      const Json& children = node["children"];
      if (!children.is_array()) {
        return fail(error_, path + ".children", "expected an array");
      }
      element->has_children = true;
      for (std::size_t i = 0; i < children.size(); ++i) {
        const std::string child_path = path + ".children[" + std::to_string(i) + "]";
        const Json& child = children[i];
        Element* resolved = nullptr;
        if (child.is_object() && child.contains("ref")) {
          if (!check_keys(child, child_path, {"ref"}, error_) ||
              !resolve(child["ref"], child_path + ".ref", &resolved)) {
            return false;
          }
        } else {
          if (!fill(child, child_path, element->pid)) {
            return false;
          }
          resolved = nodes_.at(&child);
        }
        element->children.push_back(resolved);
      }
    }
    if (node.contains("settable")) {
      std::vector<std::string> names;
      if (!read_string_list(node["settable"], path + ".settable", &names, error_)) {
        return false;
      }
      element->settable.insert(names.begin(), names.end());
    }
    if (node.contains("actions") &&
        !read_string_list(node["actions"], path + ".actions", &element->actions, error_)) {
      return false;
    }
    if (node.contains("errors")) {
      const Json& errors = node["errors"];
      if (!errors.is_object()) {
        return fail(error_, path + ".errors", "expected an object");
      }
      for (auto it = errors.begin(); it != errors.end(); ++it) {
        std::int64_t code = 0;
        if (!read_int_in(*it, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max(), &code) ||
            code == 0) {
          return fail(error_, path + ".errors." + it.key(), "expected a non-zero AXError");
        }
        element->errors[it.key()] = static_cast<AXError>(code);
      }
    }
    if (node.contains("on_press")) {
      const Json& effects = node["on_press"];
      if (!effects.is_array()) {
        return fail(error_, path + ".on_press", "expected an array of effects");
      }
      for (std::size_t i = 0; i < effects.size(); ++i) {
        if (!check_effect(effects[i], path + ".on_press[" + std::to_string(i) + "]")) {
          return false;
        }
        element->on_press.push_back(effects[i].dump());
      }
    }
    return true;
  }

  // An "attributes" object, from attribute name to VALUE; each one read replaces that in `out`.
  bool read_attributes(const Json& node, const std::string& path,
                       std::map<std::string, Value>* out) {
    if (!node.is_object()) {
      return fail(error_, path, "expected an object");
    }
    for (auto it = node.begin(); it != node.end(); ++it) {
      Value value;
      if (!read_value(*it, path + "." + it.key(), &value)) {
        return false;
      }
      (*out)[it.key()] = std::move(value);
    }
    return true;
  }

  bool read_value(const Json& node, const std::string& path, Value* out) {
    Value value;
    if (node.is_null()) {
      value.kind = Value::Kind::null;
    } else if (node.is_string()) {
      value.kind = Value::Kind::string;
      if (!to_utf16(node.get<std::string>(), &value.text)) {
        return fail(error_, path, "not valid UTF-8");
      }
    } else if (node.is_boolean()) {
      value.kind = Value::Kind::boolean;
      value.flag = node.get<bool>();
    } else if (node.is_number_float()) {
      value.kind = Value::Kind::real;
      value.first = node.get<double>();
    } else if (node.is_number()) {
      value.kind = Value::Kind::integer;
      if (!read_int64(node, &value.integer)) {
        value.kind = Value::Kind::real;
        value.first = node.get<double>();
      }
    } else if (node.is_array()) {
      value.kind = Value::Kind::array;
      for (std::size_t i = 0; i < node.size(); ++i) {
        Value item;
        if (!read_value(node[i], path + "[" + std::to_string(i) + "]", &item)) {
          return false;
        }
        value.items.push_back(std::move(item));
      }
    } else {
      if (node.size() != 1) {
        return fail(error_, path,
                    "expected one of the keys \"point\", \"size\", \"range\", \"ref\"");
      }
      const std::string key = node.begin().key();
      const Json& inner = *node.begin();
      if (key == "ref") {
        value.kind = Value::Kind::ref;
        if (!resolve(inner, path + ".ref", &value.ref)) {
          return false;
        }
      } else if (key == "point" || key == "size") {
        value.kind = key == "point" ? Value::Kind::point : Value::Kind::size;
        if (!inner.is_array() || inner.size() != 2 || !read_real(inner[0], &value.first) ||
            !read_real(inner[1], &value.second)) {
          return fail(error_, path + "." + key,
                      "expected two numbers (or \"nan\", \"inf\", \"-inf\")");
        }
      } else if (key == "range") {
        value.kind = Value::Kind::range;
        if (!inner.is_array() || inner.size() != 2 || !read_int64(inner[0], &value.integer) ||
            !read_int64(inner[1], &value.length)) {
          return fail(error_, path + ".range", "expected two integers");
        }
      } else {
        return fail(error_, path, "unknown key " + json_quoted(key));
      }
    }
    *out = std::move(value);
    return true;
  }

  // Structure and ids of an EFFECT; applying it is apply_effect's job. The element that an
  // append_child effect brings is checked on scratch elements unless `check_appended` is false.
  bool check_effect(const Json& node, const std::string& path, bool check_appended = true) {
    if (!node.is_object()) {
      return fail(error_, path, "expected an effect object");
    }
    if (!check_keys(node, path, {"target", "attributes", "vanish", "append_child", "trusted"},
                    error_)) {
      return false;
    }
    if (node.contains("trusted")) {
      if (node.size() != 1 || !node["trusted"].is_boolean()) {
        return fail(error_, path, "a trust effect is {\"trusted\": boolean} alone");
      }
      return true;
    }
    const int changes = static_cast<int>(node.contains("attributes")) +
                        static_cast<int>(node.contains("vanish")) +
                        static_cast<int>(node.contains("append_child"));
    if (!node.contains("target") || changes != 1) {
      return fail(error_, path,
                  "expected \"target\" and one of \"attributes\", \"vanish\", \"append_child\"");
    }
    ++effect_depth_;
    const bool fits = check_effect_parts(node, path, check_appended);
    --effect_depth_;
    return fits;
  }

  // Hands the built elements over to the desktop.
  void commit() {
    for (const std::shared_ptr<Element>& element : created_) {
      desktop_->elements.push_back(element);
    }
    for (const auto& entry : new_ids_) {
      desktop_->ids[entry.first] = entry.second;
    }
  }

  Element* built(const Json& node) const { return nodes_.at(&node); }
  const std::map<std::string, Element*>& new_ids() const { return new_ids_; }
  void set_reserved(const std::set<std::string>* reserved) { reserved_ = reserved; }

 private:
  bool check_effect_parts(const Json& node, const std::string& path, bool check_appended) {
    Element* target = nullptr;
    if (!resolve(node["target"], path + ".target", &target)) {
      return false;
    }
    if (node.contains("vanish") && !(node["vanish"].is_boolean() && node["vanish"].get<bool>())) {
      return fail(error_, path + ".vanish", "expected true");
    }
    std::map<std::string, Value> attributes;
    if (node.contains("attributes") &&
        !read_attributes(node["attributes"], path + ".attributes", &attributes)) {
      return false;
    }
    if (node.contains("append_child") && check_appended) {
      Builder scratch(desktop_, error_);
      scratch.parent_ = this;
      scratch.scratch_ = true;
      scratch.reserved_ = reserved_;
      scratch.effect_depth_ = 1;
      const Json& child = node["append_child"];
      if (!scratch.collect(child, path + ".append_child") ||
          !scratch.fill(child, path + ".append_child", 0)) {
        return false;
      }
    }
    return true;
  }

  Element* lookup(const std::string& id) const {
    if (Element* found = desktop_->find(id)) {
      return found;
    }
    auto found = new_ids_.find(id);
    if (found != new_ids_.end()) {
      return found->second;
    }
    return parent_ != nullptr ? parent_->lookup(id) : nullptr;
  }

  bool resolve(const Json& node, const std::string& path, Element** out) {
    if (!node.is_string()) {
      return fail(error_, path, "expected an id string");
    }
    const std::string id = node.get<std::string>();
    if (Element* found = lookup(id)) {
      *out = found;
      return true;
    }
    if (effect_depth_ > 0 && reserved_ != nullptr && reserved_->count(id) != 0) {
      static Element placeholder;  // an element that an effect brings later
      *out = &placeholder;
      return true;
    }
    return fail(error_, path, "unknown id " + json_quoted(id));
  }

  Desktop* desktop_;
  std::string* error_;
  const Builder* parent_ = nullptr;  // a scratch builder resolves ids through its parent too
  bool scratch_ = false;             // checks only: no duplicate test, nothing committed
  const std::set<std::string>* reserved_ = nullptr;  // ids that effects of the file bring
  int effect_depth_ = 0;
  std::vector<std::shared_ptr<Element>> created_;
  std::map<std::string, Element*> new_ids_;
  std::map<const Json*, Element*> nodes_;
};

// The ids of the elements that effects append, anywhere in the file; none may repeat an id.
bool reserve_effect_ids(const Json& element, const std::string& path, bool inside_effect,
                        std::set<std::string>* ids, std::string* error) {
  if (!element.is_object()) {
    return true;  // reported by the builder
  }
  if (inside_effect && element.contains("id") && element["id"].is_string()) {
    if (!ids->insert(element["id"].get<std::string>()).second) {
      return fail(error, path + ".id",
                  "duplicate id " + json_quoted(element["id"].get<std::string>()));
    }
  }
  if (element.contains("children") && element["children"].is_array()) {
    const Json& children = element["children"];
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (!(children[i].is_object() && children[i].contains("ref")) &&
          !reserve_effect_ids(children[i], path + ".children[" + std::to_string(i) + "]",
                              inside_effect, ids, error)) {
        return false;
      }
    }
  }
  if (element.contains("on_press") && element["on_press"].is_array()) {
    const Json& effects = element["on_press"];
    for (std::size_t i = 0; i < effects.size(); ++i) {
      if (effects[i].is_object() && effects[i].contains("append_child") &&
          !reserve_effect_ids(effects[i]["append_child"],
                              path + ".on_press[" + std::to_string(i) + "].append_child", true, ids,
                              error)) {
        return false;
      }
    }
  }
  return true;
}

// The reader, the builder and the writer recurse once per level of JSON nesting; text nested deeper
// than this does not fit. (An element takes two levels: its object and its "children" array.)
constexpr std::size_t max_nesting = 1000;

// Whether no value lies deeper than `limit` levels; an explicit stack, so any depth is safe here.
bool nesting_within(const Json& root, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> pending = {{&root, 1}};
  while (!pending.empty()) {
    const std::pair<const Json*, std::size_t> next = pending.back();
    pending.pop_back();
    if (next.second > limit) {
      return false;
    }
    if (next.first->is_structured()) {
      for (const Json& item : *next.first) {
        pending.emplace_back(&item, next.second + 1);
      }
    }
  }
  return true;
}

bool parse_json(const std::string& text, Json* out, std::string* error) {
  try {
    *out = Json::parse(text);
  } catch (const Json::exception& fault) {
    *error = std::string("not valid JSON: ") + fault.what();
    return false;
  }
  if (!nesting_within(*out, max_nesting)) {
    *out = nullptr;
    return fail(error, "", "nested deeper than " + std::to_string(max_nesting) + " levels");
  }
  return true;
}

void write_real(Json* out, double value) {
  if (std::isnan(value)) {
    *out = "nan";
  } else if (std::isinf(value)) {
    *out = value > 0 ? "inf" : "-inf";
  } else {
    *out = value;
  }
}

Json value_to_json(const Value& value) {
  switch (value.kind) {
    case Value::Kind::null:
      return nullptr;
    case Value::Kind::string:
      return utf16_to_utf8(value.text);
    case Value::Kind::boolean:
      return value.flag;
    case Value::Kind::integer:
      return value.integer;
    case Value::Kind::real: {
      Json out;
      write_real(&out, value.first);
      return out;
    }
    case Value::Kind::point:
    case Value::Kind::size: {
      Json pair = Json::array({nullptr, nullptr});
      write_real(&pair[0], value.first);
      write_real(&pair[1], value.second);
      return Json{{value.kind == Value::Kind::point ? "point" : "size", pair}};
    }
    case Value::Kind::range:
      return Json{{"range", Json::array({value.integer, value.length})}};
    case Value::Kind::ref:
      return Json{{"ref", value.ref->id}};
    case Value::Kind::array: {
      Json items = Json::array();
      for (const Value& item : value.items) {
        items.push_back(value_to_json(item));
      }
      return items;
    }
  }
  return nullptr;
}

}  // namespace

bool parse_desktop(const std::string& text, Desktop* out, std::string* error) {
  Json root;
  if (!parse_json(text, &root, error)) {
    return false;
  }
  if (!root.is_object()) {
    return fail(error, "", "expected an object");
  }
  if (!check_keys(root, "", {"trusted", "idle_seconds", "call_latency_us", "applications"},
                  error)) {
    return false;
  }
  Desktop desktop;
  if (root.contains("trusted")) {
    if (!root["trusted"].is_boolean()) {
      return fail(error, "trusted", "expected a boolean");
    }
    desktop.trusted = root["trusted"].get<bool>();
  }
  if (root.contains("idle_seconds")) {
    if (!read_real(root["idle_seconds"], &desktop.idle_seconds)) {
      return fail(error, "idle_seconds", "expected a number, \"nan\", \"inf\" or \"-inf\"");
    }
    desktop.has_idle_seconds = true;
  }
  if (root.contains("call_latency_us")) {
    const Json& latency = root["call_latency_us"];
    if (!latency.is_number_unsigned()) {
      return fail(error, "call_latency_us", "expected an integer of at least 0");
    }
    desktop.call_latency_us = latency.get<std::uint64_t>();
  }
  const Json empty = Json::array();
  const Json& applications = root.contains("applications") ? root["applications"] : empty;
  if (!applications.is_array()) {
    return fail(error, "applications", "expected an array");
  }
  std::set<std::string> effect_ids;
  Builder builder(&desktop, error);
  for (std::size_t a = 0; a < applications.size(); ++a) {
    const std::string path = "applications[" + std::to_string(a) + "]";
    const Json& app = applications[a];
    if (!app.is_object()) {
      return fail(error, path, "expected an object");
    }
    if (!check_keys(app, path, {"pid", "windows"}, error)) {
      return false;
    }
    std::int64_t pid = 0;
    if (!app.contains("pid") || !read_int_in(app["pid"], std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max(), &pid)) {
      return fail(error, path + ".pid", "expected a 32-bit integer (required)");
    }
    if (desktop.application(static_cast<pid_t>(pid)) != nullptr) {
      return fail(error, path + ".pid", "duplicate application pid " + std::to_string(pid));
    }
    Application application;
    application.pid = static_cast<pid_t>(pid);
    desktop.applications.push_back(application);
    if (app.contains("windows")) {
      const Json& windows = app["windows"];
      if (!windows.is_array()) {
        return fail(error, path + ".windows", "expected an array");
      }
      for (std::size_t w = 0; w < windows.size(); ++w) {
        const std::string window_path = path + ".windows[" + std::to_string(w) + "]";
        if (!builder.collect(windows[w], window_path) ||
            !reserve_effect_ids(windows[w], window_path, false, &effect_ids, error)) {
          return false;
        }
      }
    }
  }
  // Ids that effects bring must not repeat the file's other ids either.
  for (const std::string& id : effect_ids) {
    if (builder.new_ids().count(id) != 0) {
      return fail(error, "applications",
                  "duplicate id " + json_quoted(id) + " (also brought by an effect)");
    }
  }
  builder.set_reserved(&effect_ids);
  for (std::size_t a = 0; a < applications.size(); ++a) {
    const std::string path = "applications[" + std::to_string(a) + "]";
    const Json& app = applications[a];
    if (!app.contains("windows")) {
      continue;
    }
    const Json& windows = app["windows"];
    for (std::size_t w = 0; w < windows.size(); ++w) {
      if (!builder.fill(windows[w], path + ".windows[" + std::to_string(w) + "]",
                        desktop.applications[a].pid)) {
        return false;
      }
      desktop.applications[a].windows.push_back(builder.built(windows[w]));
    }
  }
  builder.commit();
  *out = std::move(desktop);
  return true;
}

bool parse_value(const std::string& text, const Desktop& desktop, Value* out, std::string* error) {
  Json node;
  if (!parse_json(text, &node, error)) {
    return false;
  }
  Builder builder(const_cast<Desktop*>(&desktop), error);  // reads only: nothing is committed
  return builder.read_value(node, "value", out);
}

Element* add_element(const std::string& text, pid_t default_pid, Desktop* desktop,
                     std::string* error) {
  Json node;
  if (!parse_json(text, &node, error)) {
    return nullptr;
  }
  Builder builder(desktop, error);
  if (!builder.collect(node, "element") || !builder.fill(node, "element", default_pid)) {
    return nullptr;
  }
  builder.commit();
  return builder.built(node);
}

bool apply_effect(const std::string& text, Desktop* desktop, EffectOutcome* outcome,
                  std::string* error) {
  Json node;
  if (!parse_json(text, &node, error)) {
    return false;
  }
  Builder builder(desktop, error);
  if (!builder.check_effect(node, "effect", false)) {
    return false;
  }
  if (node.contains("trusted")) {
    outcome->changes_trust = true;
    outcome->trusted = node["trusted"].get<bool>();
    return true;
  }
  Element* target = desktop->find(node["target"].get<std::string>());
  if (node.contains("vanish")) {
    target->vanished = true;
    return true;
  }
  if (node.contains("append_child")) {
    Element* child = add_element(node["append_child"].dump(), target->pid, desktop, error);
    if (child == nullptr) {
      return false;
    }
    target->has_children = true;
    target->children.push_back(child);
    return true;
  }
  // Checked above, so this reads every value.
  return builder.read_attributes(node["attributes"], "effect.attributes", &target->attributes);
}

std::string value_json(const Value& value) { return value_to_json(value).dump(); }

}  // namespace macsim::detail
