/*
 * Reads JSON text into a Desktop, in passes whose order matters. The first checks settings and
 * applications and gathers the element ids of the whole text in a KnownIds, since a ref may name
 * an element given later. The second reads each window into a definition, with those ids at hand.
 * One add() then makes everything live, and the windows are listed under their applications. A
 * failure at any of these steps leaves the caller's Desktop as it was. The shorter entry points
 * read a single value, element or effect.
 */
#include "desktop_format.h"

#include <cstdint>
#include <limits>

#include "format_effects.h"
#include "format_elements.h"
#include "format_fields.h"

namespace macsim::detail {

namespace {

// Declared ahead because the two functions call each other: an effect can append an element that
// has effects of its own.
bool collect_ids(const Json& element, const std::string& path, bool in_effect, KnownIds* known,
                 std::string* error);

// The ids of the elements that the effects under `holder[key]` append.
bool collect_appended_ids(const Json& holder, const std::string& key, const std::string& path,
                          KnownIds* known, std::string* error) {
  // Presence is tested before [], which on a const Json must not be given an absent key.
  if (!holder.contains(key) || !holder[key].is_array()) {
    return true;
  }
  const Json& effects = holder[key];
  for (std::size_t i = 0; i < effects.size(); ++i) {
    // Ids found here go into from_effects, even when the element with the effect stands in a
    // window. A path grows like applications[0].windows[1].on_press[2].append_child.
    if (effects[i].is_object() && effects[i].contains("append_child") &&
        !collect_ids(effects[i]["append_child"], path + "[" + std::to_string(i) + "].append_child",
                     true, known, error)) {
      return false;
    }
  }
  return true;
}

// Gathers the ids of `element` and its descendants, and of the elements that their effects
// append, before anything is read, so that refs may name elements given later in the file. No id
// may repeat, wherever it stands. What is not an element object is left for the reader to refuse.
bool collect_ids(const Json& element, const std::string& path, bool in_effect, KnownIds* known,
                 std::string* error) {
  if (!element.is_object()) {
    return true;
  }
  if (element.contains("id") && element["id"].is_string()) {
    const std::string id = element["id"].get<std::string>();
    // Both sets are searched, so an element of a window and one that an effect appends cannot
    // share an id; Desktop::add() would refuse the second when the effect is applied.
    if (known->in_windows.count(id) != 0 || known->from_effects.count(id) != 0) {
      return fail(error, path + ".id", "duplicate id " + json_quoted(id));
    }
    (in_effect ? known->from_effects : known->in_windows).insert(id);
  }
  if (element.contains("children") && element["children"].is_array()) {
    const Json& children = element["children"];
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (!(children[i].is_object() && children[i].contains("ref")) &&
          !collect_ids(children[i], path + ".children[" + std::to_string(i) + "]", in_effect, known,
                       error)) {
        return false;
      }
    }
  }
  if (!collect_appended_ids(element, "on_press", path + ".on_press", known, error)) {
    return false;
  }
  if (element.contains("on_copy") && element["on_copy"].is_object()) {
    const Json& on_copy = element["on_copy"];
    for (auto it = on_copy.begin(); it != on_copy.end(); ++it) {
      if (!collect_appended_ids(on_copy, it.key(), path + ".on_copy." + it.key(), known, error)) {
        return false;
      }
    }
  }
  return true;
}

// The top level's settings.
bool read_settings(const Json& root, Desktop* desktop, std::string* error) {
  // An absent key leaves the Desktop's default: trusted, no fixed idle time, no latency.
  if (root.contains("trusted")) {
    if (!root["trusted"].is_boolean()) {
      return fail(error, "trusted", "expected a boolean");
    }
    desktop->trusted = root["trusted"].get<bool>();
  }
  if (root.contains("idle_seconds")) {
    double seconds = 0.0;
    if (!read_real(root["idle_seconds"], &seconds)) {
      return fail(error, "idle_seconds", "expected a number, \"nan\", \"inf\" or \"-inf\"");
    }
    desktop->idle_seconds = seconds;
  }
  if (root.contains("call_latency_us")) {
    const Json& latency = root["call_latency_us"];
    // Holds for integers written without a minus sign or a fraction: 250 passes, while -1 and
    // 250.0 are refused.
    if (!latency.is_number_unsigned()) {
      return fail(error, "call_latency_us", "expected an integer of at least 0");
    }
    desktop->call_latency_us = latency.get<std::uint64_t>();
  }
  return true;
}

// The applications with their pids, and the ids of every element of the file.
bool read_applications(const Json& applications, Desktop* desktop, KnownIds* known,
                       std::string* error) {
  if (!applications.is_array()) {
    return fail(error, "applications", "expected an array");
  }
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
    // The range makes the casts to pid_t below lossless; 0 and negative pids are accepted.
    if (!app.contains("pid") || !read_int_in(app["pid"], std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max(), &pid)) {
      return fail(error, path + ".pid", "expected a 32-bit integer (required)");
    }
    if (desktop->application(static_cast<pid_t>(pid)) != nullptr) {
      return fail(error, path + ".pid", "duplicate application pid " + std::to_string(pid));
    }
    Application application;
    application.pid = static_cast<pid_t>(pid);
    // One entry is added for each item of the array, in order, so parse_desktop() can pair
    // desktop.applications[a] with applications[a].
    desktop->applications.push_back(application);
    if (!app.contains("windows")) {
      continue;
    }
    const Json& windows = app["windows"];
    if (!windows.is_array()) {
      return fail(error, path + ".windows", "expected an array");
    }
    for (std::size_t w = 0; w < windows.size(); ++w) {
      if (!collect_ids(windows[w], path + ".windows[" + std::to_string(w) + "]", false, known,
                       error)) {
        return false;
      }
    }
  }
  return true;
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
  KnownIds known;
  // A named object, so that the reference below stays valid to the end of the function. Without
  // the key the desktop has no applications.
  const Json no_applications = Json::array();
  const Json& applications = root.contains("applications") ? root["applications"] : no_applications;
  if (!read_settings(root, &desktop, error) ||
      !read_applications(applications, &desktop, &known, error)) {
    return false;
  }
  ReadContext context;
  context.error = error;
  context.known = &known;
  std::vector<Placement> windows;
  // These point into desktop.applications, which read_applications() has finished filling; a later
  // push_back could leave them dangling.
  std::vector<Application*> listed_by;  // the application of each window
  for (std::size_t a = 0; a < applications.size(); ++a) {
    const std::string path = "applications[" + std::to_string(a) + "]";
    const Json& app = applications[a];
    if (!app.contains("windows")) {
      continue;
    }
    for (std::size_t w = 0; w < app["windows"].size(); ++w) {
      auto window = std::make_shared<ElementDefinition>();
      if (!read_element(context, app["windows"][w], path + ".windows[" + std::to_string(w) + "]",
                        window.get())) {
        return false;
      }
      windows.push_back({std::move(window), desktop.applications[a].pid});
      listed_by.push_back(&desktop.applications[a]);
    }
  }
  // Every id was checked above, so the elements are made.
  std::vector<Element*> made;
  // All windows go in one call, so refs across windows and applications resolve. Added one by one,
  // a window could not name an element of a later one.
  if (!desktop.add(windows, &made)) {
    return fail(error, "applications", "the elements could not be made");
  }
  // made[i] is the root of windows[i]. Two windows in the first application and one in the second
  // give listed_by first, first, second. The element pointers survive the move of `desktop` below,
  // as the elements themselves stay where they are.
  for (std::size_t i = 0; i < made.size(); ++i) {
    listed_by[i]->windows.push_back(made[i]);
  }
  *out = std::move(desktop);
  return true;
}

// No ids are gathered for a lone value, so context.known is not set. The && keeps the reader from
// running on text that failed to parse, so the parser's error stands.
bool parse_value(const std::string& text, Value* out, std::string* error) {
  Json node;
  ReadContext context;
  context.error = error;
  return parse_json(text, &node, error) && read_value(context, node, "value", out);
}

bool parse_element(const std::string& text, ElementDefinition* out, std::string* error) {
  Json node;
  ReadContext context;
  context.error = error;
  return parse_json(text, &node, error) && read_element(context, node, "element", out);
}

bool parse_effect(const std::string& text, Effect* out, std::string* error) {
  Json node;
  ReadContext context;
  context.error = error;
  return parse_json(text, &node, error) && read_effect(context, node, "effect", out);
}

// dump() without an indent puts the whole value on one line.
std::string value_json(const Value& value) { return value_to_json(value).dump(); }

}  // namespace macsim::detail
