/*
 * Builds a simulated one-window desktop whose buttons, when pressed, change another element or the
 * process's trust, and turns the targets named in test rows into handles. The element ids tie the
 * parts together: the desktop declares them, a table pairs each with the text it shows at the
 * start, and the handle map is keyed by them. Handles are found by that shown text, so the map has
 * to come from a snapshot taken before a press alters it: after "rename", for instance, no node is
 * called "Victim".
 */
#include "workbench.h"

#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include "program_test.h"

namespace kiv::e2e {
namespace {

using test_support::Element;
using test_support::point;
using test_support::set_attribute_effect;
using test_support::text;

// The victim's starting corner is kept here because the "edge" and "nudge" effects are computed
// from it.
constexpr double kVictimX = 10;
constexpr double kVictimY = 300;
constexpr double kButtonWidth = 80;  // test_support::button's width

// The id of each element and what its snapshot node shows as name (or value).
const std::vector<std::pair<std::string, std::string>>& shown_texts() {
  // Each text must stay unique in the window, since it is the lookup key. The entry for "long"
  // holds 512 of the element's 600 characters, the length expected in a snapshot.
  static const std::vector<std::pair<std::string, std::string>> texts = {
      {"w", "Workbench"},         {"lock", "Lock"},
      {"vanisher", "Vanish"},     {"ghost", "Ghost"},
      {"rename", "Rename"},       {"rerole", "Rerole"},
      {"unrole", "Unrole"},       {"far", "Move far"},
      {"edge", "Move to edge"},   {"nudge", "Nudge"},
      {"victim", "Victim"},       {"field", "draft"},
      {"plain", "fixed"},         {"disabled", "Disabled"},
      {"disabled_field", "off"},  {"long", std::string(600, 'L').substr(0, 512)},
      {"inert", "Inert"},         {"failing", "Failing"},
      {"failing_field", "stuck"}, {"unbounded", "Unbounded"},
      {"blur", "Blur"},           {"retext", "Retext"},
  };
  return texts;
}

// A size that cannot be read as a rectangle: the element's bounds are unavailable (all 0).
mac_wire::JsonValue unavailable_size() { return test_support::size(std::nan(""), 24); }

}  // namespace

test_support::Desktop workbench_desktop() {
  Element window = test_support::window_element("w", "Workbench");
  window.child(
      test_support::button("lock", "Lock", 10, 10).on_press(test_support::trusted_effect(false)));
  window.child(test_support::button("vanisher", "Vanish", 100, 10)
                   .on_press(test_support::vanish_effect("ghost")));
  window.child(test_support::button("ghost", "Ghost", 190, 10));
  window.child(test_support::button("rename", "Rename", 10, 40)
                   .on_press(set_attribute_effect("victim", "AXTitle", text("Renamed"))));
  window.child(test_support::button("rerole", "Rerole", 100, 40)
                   .on_press(set_attribute_effect("victim", "AXRole", text("AXLink"))));
  // The role becomes an empty string; the attribute itself is not removed.
  window.child(test_support::button("unrole", "Unrole", 190, 40)
                   .on_press(set_attribute_effect("victim", "AXRole", text(""))));
  window.child(test_support::button("far", "Move far", 10, 70)
                   .on_press(set_attribute_effect("victim", "AXPosition", point(500, 500))));
  // The new left edge is 10 + 80 = 90, exactly the old right edge, at the same height: the old and
  // new rectangles touch without overlapping.
  window.child(test_support::button("edge", "Move to edge", 100, 70)
                   .on_press(set_attribute_effect("victim", "AXPosition",
                                                  point(kVictimX + kButtonWidth, kVictimY))));
  // Moves the victim to (13, 302), so 77 of its 80 units of width still overlap the old place.
  window.child(test_support::button("nudge", "Nudge", 190, 70)
                   .on_press(set_attribute_effect("victim", "AXPosition",
                                                  point(kVictimX + 3, kVictimY + 2))));
  window.child(test_support::button("victim", "Victim", kVictimX, kVictimY));
  window.child(test_support::text_field("field", "draft", 10, 100));
  window.child(test_support::text_field("plain", "fixed", 10, 130).settable({}));
  window.child(test_support::button("disabled", "Disabled", 10, 160).enabled(false));
  window.child(test_support::text_field("disabled_field", "off", 100, 160).enabled(false));
  window.child(test_support::button("long", std::string(600, 'L'), 10, 190));
  window.child(test_support::button("inert", "Inert", 100, 190).actions({}));
  window.child(
      test_support::button("failing", "Failing", 10, 220).error("perform:AXPress", -25204));
  window.child(
      test_support::text_field("failing_field", "stuck", 100, 220).error("set:AXValue", -25200));
  window.child(test_support::button("unbounded", "Unbounded", 10, 250)
                   .attribute("AXSize", unavailable_size()));
  // Unlike "unbounded", the victim starts with readable bounds and loses them only on this press.
  window.child(test_support::button("blur", "Blur", 100, 250)
                   .on_press(set_attribute_effect("victim", "AXSize", unavailable_size())));
  window.child(test_support::button("retext", "Retext", 190, 250)
                   .on_press(set_attribute_effect("field", "AXValue", text("edited elsewhere"))));
  return test_support::Desktop::with_window(window);
}

std::map<std::string, std::string> workbench_handles(const mac_wire::JsonValue& snapshot) {
  std::map<std::string, std::string> handles;
  for (const auto& shown : shown_texts())
    handles[shown.first] = handle_of(node_named(snapshot, shown.second));
  return handles;
}

std::string target_handle(const std::map<std::string, std::string>& handles,
                          const std::string& target) {
  if (target == "unknown") return kUnknownHandle;
  // Searching from position 0 matches only a prefix: "upper:victim" gives "victim" after its six
  // leading characters are dropped.
  const bool upper = target.rfind("upper:", 0) == 0;
  const auto found = handles.find(upper ? target.substr(6) : target);
  // A mistyped id yields a readable placeholder instead of an exception or an empty handle.
  std::string handle =
      found == handles.end() ? std::string("(no such workbench id)") : found->second;
  if (upper) {
    // The cast to unsigned char is needed because toupper is undefined for negative char values;
    // digits and hyphens pass through unchanged.
    for (char& c : handle) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return handle;
}

}  // namespace kiv::e2e
