/*
 * Builds the JSON text of a simulated desktop from chained calls. An Element collects attributes,
 * errors, effects and children, and json() turns it into a value; Desktop::text() puts the windows
 * of its applications under one top object and writes it out. Effects are plain JSON values that
 * name a target by id and are attached with on_press() or on_copy(). The builders at the end give
 * elements with usual attributes, which later calls can replace or remove.
 */
#include "test_support/desktop.h"

#include <cmath>

#include "mac_wire/json_writer.h"

namespace kiv::test_support {
namespace {

using mac_wire::JsonArray;
using mac_wire::JsonObject;

// JSON numbers cannot express these values, so they travel as the strings "nan", "inf" and "-inf".
JsonValue coordinate(double number) {
  if (std::isnan(number)) return JsonValue::string("nan");
  if (std::isinf(number)) return JsonValue::string(number > 0 ? "inf" : "-inf");
  return JsonValue::number(number);
}

// pair_value("point", 10, 20) gives {"point":[10,20]}.
JsonValue pair_value(const char* key, double first, double second) {
  return JsonValue::object({{key, JsonValue::array({coordinate(first), coordinate(second)})}});
}

JsonValue texts(const std::vector<std::string>& names) {
  JsonArray array;
  for (const std::string& name : names) array.push_back(JsonValue::string(name));
  return JsonValue::array(std::move(array));
}

}  // namespace

JsonValue point(double x, double y) { return pair_value("point", x, y); }
JsonValue size(double width, double height) { return pair_value("size", width, height); }
JsonValue ref(const std::string& id) { return JsonValue::object({{"ref", JsonValue::string(id)}}); }
JsonValue text(const std::string& utf8) { return JsonValue::string(utf8); }

JsonValue set_attribute_effect(const std::string& target, const std::string& name,
                               JsonValue value) {
  return JsonValue::object({{"target", JsonValue::string(target)},
                            {"attributes", JsonValue::object({{name, std::move(value)}})}});
}

JsonValue vanish_effect(const std::string& target) {
  return JsonValue::object(
      {{"target", JsonValue::string(target)}, {"vanish", JsonValue::boolean(true)}});
}

JsonValue append_child_effect(const std::string& target, JsonValue element) {
  return JsonValue::object(
      {{"target", JsonValue::string(target)}, {"append_child", std::move(element)}});
}

JsonValue trusted_effect(bool trusted) {
  return JsonValue::object({{"trusted", JsonValue::boolean(trusted)}});
}

Element::Element(std::string id, std::string role) : id_(std::move(id)) {
  attribute("AXRole", text(role));
}

// A name that is already there keeps its place and gets the new value, so each attribute occurs
// once. This is how a test overrides what the constructor or a builder has set, AXRole included.
Element& Element::attribute(const std::string& name, JsonValue value) {
  for (mac_wire::JsonMember& member : attributes_) {
    if (member.first == name) {
      member.second = std::move(value);
      return *this;
    }
  }
  attributes_.emplace_back(name, std::move(value));
  return *this;
}

Element& Element::without_attribute(const std::string& name) {
  for (auto at = attributes_.begin(); at != attributes_.end(); ++at) {
    if (at->first == name) {
      // Erasing invalidates the iterator, so the loop must stop here; attribute() keeps names
      // unique, so there is no second match to look for.
      attributes_.erase(at);
      break;
    }
  }
  return *this;
}

Element& Element::frame(double x, double y, double width, double height) {
  attribute("AXPosition", point(x, y));
  return attribute("AXSize", size(width, height));
}

// Replaces the whole list. An empty list is still written, as [], whereas an element on which this
// was never called has no "actions" member.
Element& Element::actions(std::vector<std::string> names) {
  actions_ = std::move(names);
  return *this;
}

Element& Element::settable(std::vector<std::string> names) {
  settable_ = std::move(names);
  return *this;
}

// Appends where attribute() replaces: a key given twice is written twice.
Element& Element::error(const std::string& key, std::int32_t ax_error) {
  errors_.emplace_back(key, JsonValue::integer(ax_error));
  return *this;
}

Element& Element::on_press(JsonValue effect) {
  on_press_.push_back(std::move(effect));
  return *this;
}

Element& Element::press_result(std::int32_t ax_error) {
  press_result_ = ax_error;
  return *this;
}

Element& Element::press_latency_us(std::uint64_t microseconds) {
  press_latency_us_ = microseconds;
  return *this;
}

// Effects are grouped by attribute in the order of the calls: two calls for "AXTitle" give
// {"AXTitle":[first, second]}.
Element& Element::on_copy(const std::string& attribute, JsonValue effect) {
  for (mac_wire::JsonMember& member : on_copy_) {
    if (member.first == attribute) {
      member.second.push_back(std::move(effect));
      return *this;
    }
  }
  on_copy_.emplace_back(attribute, JsonValue::array({std::move(effect)}));
  return *this;
}

Element& Element::window(std::optional<std::uint32_t> window) {
  window_ = window;
  return *this;
}

Element& Element::pid(std::int32_t pid) {
  pid_ = pid;
  return *this;
}

// Takes the child's JSON now, so the child must be complete, its own children included; later
// changes to the caller's object do not reach this element.
Element& Element::child(Element child) {
  if (!children_) children_.emplace();
  children_->push_back(child.json());
  return *this;
}

// Stores only {"ref":id}, in order among the other children. Because nothing is copied, an element
// can be shared by several parents or be its own ancestor.
Element& Element::child_ref(const std::string& id) {
  if (!children_) children_.emplace();
  children_->push_back(ref(id));
  return *this;
}

// Optional members are written only when they were set, so a desktop can tell a missing member
// from an empty one. The element itself is unchanged and can be written again.
JsonValue Element::json() const {
  JsonValue element = JsonValue::object();
  element.add_member("id", JsonValue::string(id_));
  element.add_member("attributes", JsonValue::object(attributes_));
  if (window_) element.add_member("window", JsonValue::unsigned_integer(*window_));
  if (pid_) element.add_member("pid", JsonValue::integer(*pid_));
  if (actions_) element.add_member("actions", texts(*actions_));
  if (settable_) element.add_member("settable", texts(*settable_));
  if (!errors_.empty()) element.add_member("errors", JsonValue::object(errors_));
  if (!on_press_.empty()) element.add_member("on_press", JsonValue::array(on_press_));
  if (press_result_) element.add_member("press_result", JsonValue::integer(*press_result_));
  if (press_latency_us_)
    element.add_member("press_latency_us", JsonValue::unsigned_integer(*press_latency_us_));
  if (!on_copy_.empty()) element.add_member("on_copy", JsonValue::object(on_copy_));
  if (children_) element.add_member("children", JsonValue::array(*children_));
  return element;
}

std::string Element::json_text() const { return mac_wire::write_json(json()); }

Element element(const std::string& id, const std::string& role) {
  Element made(id, role);
  made.frame(10, 20, 100, 30).enabled(true);
  return made;
}

Element window_element(const std::string& id, const std::string& title) {
  Element made(id, "AXWindow");
  made.title(title).frame(100, 80, 800, 600).enabled(true);
  return made;
}

Element button(const std::string& id, const std::string& title, double x, double y) {
  Element made(id, "AXButton");
  made.title(title).frame(x, y, 80, 24).enabled(true).actions({"AXPress"});
  return made;
}

Element text_field(const std::string& id, const std::string& value, double x, double y) {
  Element made(id, "AXTextField");
  made.value(value).frame(x, y, 240, 22).enabled(true).settable({"AXValue", "AXSelectedText"});
  made.string_attribute("AXSelectedText", "");
  return made;
}

Element static_text(const std::string& id, const std::string& value, double x, double y) {
  Element made(id, "AXStaticText");
  made.value(value).frame(x, y, 200, 17).enabled(true);
  return made;
}

Element group(const std::string& id, double x, double y) {
  Element made(id, "AXGroup");
  made.frame(x, y, 600, 120).enabled(true);
  return made;
}

Desktop Desktop::with_window(Element window) {
  Desktop desktop;
  desktop.applications.push_back(Application{kPid, {std::move(window)}});
  return desktop;
}

// "applications" is written even when there are none; the other members appear only when set.
// idle_seconds goes in as the JSON value it is, so it need not be a number.
std::string Desktop::text() const {
  JsonValue top = JsonValue::object();
  if (trusted) top.add_member("trusted", JsonValue::boolean(*trusted));
  if (call_latency_us)
    top.add_member("call_latency_us", JsonValue::unsigned_integer(*call_latency_us));
  if (idle_seconds) top.add_member("idle_seconds", *idle_seconds);
  JsonArray applications_json;
  for (const Application& application : applications) {
    JsonArray windows;
    for (const Element& window : application.windows) windows.push_back(window.json());
    applications_json.push_back(
        JsonValue::object({{"pid", JsonValue::integer(application.pid)},
                           {"windows", JsonValue::array(std::move(windows))}}));
  }
  top.add_member("applications", JsonValue::array(std::move(applications_json)));
  return mac_wire::write_json(top);
}

// Makes exactly `count` elements, the window and groups included, though never fewer than the
// window itself. For 10: the window is 1, group g0 and its seven children bring it to 9, and group
// g1 is the tenth and stays empty.
Element generated_window(std::size_t count) {
  Element window = window_element("w", "Generated");
  std::size_t made = 1;
  for (std::size_t g = 0; made < count; ++g) {
    // Rows lie 20 apart and columns 85 apart: the element g3e2 is at left 290, top 160.
    const double top = 100.0 + 20.0 * static_cast<double>(g);
    Element box = group("g" + std::to_string(g), 110, top);
    ++made;
    for (std::size_t k = 0; k < 7 && made < count; ++k, ++made) {
      const std::string id = "g" + std::to_string(g) + "e" + std::to_string(k);
      const double left = 120.0 + 85.0 * static_cast<double>(k);
      // A full group has buttons at k = 0, 3 and 6, text fields at 1 and 4, and static texts at 2
      // and 5. Field numbers run on across groups (g = 2, k = 4 gives 18), while both labels of a
      // group read the same.
      switch (k % 3) {
        case 0:
          box.child(button(id, "Action " + std::to_string(g) + "." + std::to_string(k), left, top));
          break;
        case 1:
          box.child(text_field(id, "Field text " + std::to_string(g * 7 + k), left, top));
          break;
        default:
          box.child(static_text(id, "Label for row " + std::to_string(g), left, top));
          break;
      }
    }
    // Added only after the inner loop, because child() takes the group's JSON as it stands.
    window.child(std::move(box));
  }
  return window;
}

}  // namespace kiv::test_support
