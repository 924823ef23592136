#include "workbench.h"

#include <cctype>
#include <utility>
#include <vector>

#include "program_test.h"

namespace kiv::e2e {
namespace {

using harness::Element;
using harness::point;
using harness::set_attribute_effect;
using harness::text;

constexpr double kVictimX = 10;
constexpr double kVictimY = 300;
constexpr double kButtonWidth = 80;  // harness::button's width

// The id of each element and what its snapshot node shows as name (or value).
const std::vector<std::pair<std::string, std::string>>& shown_texts() {
  static const std::vector<std::pair<std::string, std::string>> texts = {
      {"w", "Workbench"},         {"lock", "Lock"},          {"vanisher", "Vanish"},
      {"ghost", "Ghost"},         {"rename", "Rename"},      {"rerole", "Rerole"},
      {"unrole", "Unrole"},       {"far", "Move far"},       {"edge", "Move to edge"},
      {"nudge", "Nudge"},         {"victim", "Victim"},      {"field", "draft"},
      {"plain", "fixed"},         {"disabled", "Disabled"},  {"disabled_field", "off"},
      {"long", std::string(600, 'L').substr(0, 512)},        {"inert", "Inert"},
      {"failing", "Failing"},     {"failing_field", "stuck"},   {"unbounded", "Unbounded"},
      {"blur", "Blur"},           {"retext", "Retext"},
  };
  return texts;
}

// A size that cannot be read as a rectangle: the element's bounds are unavailable (all 0).
mac_wire::JsonValue unavailable_size() {
  return mac_wire::JsonValue::object(
      {{"size", mac_wire::JsonValue::array({mac_wire::JsonValue::string("nan"), mac_wire::JsonValue::number(24)})}});
}

}  // namespace

harness::Desktop workbench_desktop() {
  Element window = harness::window_element("w", "Workbench");
  window.child(harness::button("lock", "Lock", 10, 10).on_press(harness::trusted_effect(false)));
  window.child(harness::button("vanisher", "Vanish", 100, 10).on_press(harness::vanish_effect("ghost")));
  window.child(harness::button("ghost", "Ghost", 190, 10));
  window.child(harness::button("rename", "Rename", 10, 40)
                   .on_press(set_attribute_effect("victim", "AXTitle", text("Renamed"))));
  window.child(harness::button("rerole", "Rerole", 100, 40)
                   .on_press(set_attribute_effect("victim", "AXRole", text("AXLink"))));
  window.child(harness::button("unrole", "Unrole", 190, 40)
                   .on_press(set_attribute_effect("victim", "AXRole", text(""))));
  window.child(harness::button("far", "Move far", 10, 70)
                   .on_press(set_attribute_effect("victim", "AXPosition", point(500, 500))));
  window.child(harness::button("edge", "Move to edge", 100, 70)
                   .on_press(set_attribute_effect("victim", "AXPosition",
                                                  point(kVictimX + kButtonWidth, kVictimY))));
  window.child(harness::button("nudge", "Nudge", 190, 70)
                   .on_press(set_attribute_effect("victim", "AXPosition",
                                                  point(kVictimX + 3, kVictimY + 2))));
  window.child(harness::button("victim", "Victim", kVictimX, kVictimY));
  window.child(harness::text_field("field", "draft", 10, 100));
  window.child(harness::text_field("plain", "fixed", 10, 130).settable({}));
  window.child(harness::button("disabled", "Disabled", 10, 160).enabled(false));
  window.child(harness::text_field("disabled_field", "off", 100, 160).enabled(false));
  window.child(harness::button("long", std::string(600, 'L'), 10, 190));
  window.child(harness::button("inert", "Inert", 100, 190).actions({}));
  window.child(harness::button("failing", "Failing", 10, 220).error("perform:AXPress", -25204));
  window.child(harness::text_field("failing_field", "stuck", 100, 220).error("set:AXValue", -25200));
  window.child(harness::button("unbounded", "Unbounded", 10, 250).attribute("AXSize", unavailable_size()));
  window.child(harness::button("blur", "Blur", 100, 250)
                   .on_press(set_attribute_effect("victim", "AXSize", unavailable_size())));
  window.child(harness::button("retext", "Retext", 190, 250)
                   .on_press(set_attribute_effect("field", "AXValue", text("edited elsewhere"))));
  return harness::Desktop::with_window(window);
}

std::map<std::string, std::string> workbench_handles(const mac_wire::JsonValue& snapshot) {
  std::map<std::string, std::string> handles;
  for (const auto& shown : shown_texts()) handles[shown.first] = handle_of(node_named(snapshot, shown.second));
  return handles;
}

std::string target_handle(const std::map<std::string, std::string>& handles, const std::string& target) {
  if (target == "unknown") return kUnknownHandle;
  const bool upper = target.rfind("upper:", 0) == 0;
  const auto found = handles.find(upper ? target.substr(6) : target);
  std::string handle = found == handles.end() ? std::string("(no such workbench id)") : found->second;
  if (upper) {
    for (char& c : handle) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return handle;
}

}  // namespace kiv::e2e
