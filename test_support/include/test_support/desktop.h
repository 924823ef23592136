// The one builder of the stand-in's desktops (macsim/README.md): applications, their windows and
// elements, values and press effects, written out as the JSON text of a desktop file, which
// MACSIM_DESKTOP names for the program and macsim::load_desktop() takes in-process.
#ifndef KIV_TEST_SUPPORT_DESKTOP_H
#define KIV_TEST_SUPPORT_DESKTOP_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mac_wire/json_value.h"

namespace kiv::test_support {

using mac_wire::JsonValue;

inline constexpr std::int32_t kPid = 4711;
inline constexpr std::uint32_t kWindow = 77;

// Attribute values in the desktop format. A coordinate that is not finite is written as the format
// writes it: "nan", "inf" or "-inf".
JsonValue point(double x, double y);
JsonValue size(double width, double height);
JsonValue ref(const std::string& id);
JsonValue text(const std::string& utf8);

// Press effects.
JsonValue set_attribute_effect(const std::string& target, const std::string& name, JsonValue value);
JsonValue vanish_effect(const std::string& target);
JsonValue append_child_effect(const std::string& target, JsonValue element);
JsonValue trusted_effect(bool trusted);

// One ELEMENT of the desktop format. By default it reports the window kWindow and the pid of the
// application that lists it.
class Element {
 public:
  Element(std::string id, std::string role);

  Element& attribute(const std::string& name, JsonValue value);  // replaces an earlier value
  Element& string_attribute(const std::string& name, const std::string& utf8) {
    return attribute(name, text(utf8));
  }
  Element& without_attribute(const std::string& name);
  Element& title(const std::string& title) { return string_attribute("AXTitle", title); }
  Element& value(const std::string& value) { return string_attribute("AXValue", value); }
  Element& frame(double x, double y, double width, double height);
  Element& enabled(bool enabled) { return attribute("AXEnabled", JsonValue::boolean(enabled)); }
  Element& actions(std::vector<std::string> names);
  Element& settable(std::vector<std::string> names);
  Element& error(const std::string& key, std::int32_t ax_error);
  Element& on_press(JsonValue effect);
  // What AXPress returns after its effects, and how much longer than other calls it takes.
  Element& press_result(std::int32_t ax_error);
  Element& press_latency_us(std::uint64_t microseconds);
  // An effect applied after each successful copy of `attribute` ("AXChildren" included).
  Element& on_copy(const std::string& attribute, JsonValue effect);
  Element& window(std::optional<std::uint32_t> window);
  Element& pid(std::int32_t pid);
  Element& child(Element child);
  Element& child_ref(const std::string& id);

  const std::string& id() const { return id_; }
  JsonValue json() const;
  // The element as JSON text, for macsim::append_child().
  std::string json_text() const;

 private:
  std::string id_;
  mac_wire::JsonObject attributes_;
  std::optional<std::uint32_t> window_ = kWindow;
  std::optional<std::int32_t> pid_;
  std::optional<std::vector<std::string>> actions_;
  std::optional<std::vector<std::string>> settable_;
  mac_wire::JsonObject errors_;
  std::vector<JsonValue> on_press_;
  std::optional<std::int32_t> press_result_;
  std::optional<std::uint64_t> press_latency_us_;
  mac_wire::JsonObject on_copy_;
  std::optional<std::vector<JsonValue>> children_;
};

// Common elements: enabled, with a frame (at (10, 20) unless a position is given), and what their
// role usually offers.
// Any role, 100 × 30 at (10, 20).
Element element(const std::string& id, const std::string& role);
// 800 × 600 at (100, 80).
Element window_element(const std::string& id = "win", const std::string& title = "Notes");
// 80 × 24, offers AXPress.
Element button(const std::string& id, const std::string& title, double x = 10, double y = 20);
// 240 × 22, with a settable AXValue and AXSelectedText, and no name.
Element text_field(const std::string& id, const std::string& value, double x = 10, double y = 20);
Element static_text(const std::string& id, const std::string& value, double x, double y);
Element group(const std::string& id, double x, double y);

struct Application {
  std::int32_t pid;
  std::vector<Element> windows;
};

struct Desktop {
  std::optional<bool> trusted;
  std::optional<std::uint64_t> call_latency_us;
  std::optional<JsonValue> idle_seconds;  // a number or "nan", "inf", "-inf"
  std::vector<Application> applications;

  // One application kPid with one window.
  static Desktop with_window(Element window);
  std::string text() const;
};

// A window of `count` elements in all (the window included), the rest in groups of buttons, text
// fields and static texts, as a realistic application would show them.
Element generated_window(std::size_t count);

}  // namespace kiv::test_support

#endif  // KIV_TEST_SUPPORT_DESKTOP_H
