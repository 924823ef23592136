// The in-process test interface: builds and changes the simulated desktop and reads the stand-in's
// bookkeeping. None of these calls is counted as a call of the program.
#include "macsim/testing.h"

#include <cstdio>
#include <cstdlib>

#include "desktop_format.h"
#include "object.h"
#include "report.h"
#include "state.h"

namespace macsim {

namespace {

using detail::state;
using detail::state_lock;

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

bool load_desktop(const std::string& desktop_json, std::string* error) {
  Guard guard(state_lock());
  detail::Desktop desktop;
  std::string message;
  if (!detail::parse_desktop(desktop_json, &desktop, &message)) {
    if (error != nullptr) {
      *error = message;
    }
    return false;
  }
  detail::state_unloaded().install(std::move(desktop));
  return true;
}

void load_desktop_or_die(const std::string& desktop_json) {
  std::string error;
  if (!load_desktop(desktop_json, &error)) {
    std::fprintf(stderr, "macsim: load_desktop_or_die: %s\n", error.c_str());
    std::fflush(stderr);
    std::abort();
  }
}

void set_trusted(bool trusted) {
  Guard guard(state_lock());
  state().trusted = trusted;
}

void set_idle_seconds(double seconds) {
  Guard guard(state_lock());
  state().has_idle_seconds = true;
  state().idle_seconds = seconds;
}

void set_call_latency_us(std::uint64_t microseconds) {
  Guard guard(state_lock());
  state().call_latency_us = microseconds;
}

bool set_attribute(const std::string& element_id, const std::string& attribute,
                   const std::string& value_json) {
  Guard guard(state_lock());
  detail::Element* element = state().desktop.find(element_id);
  detail::Value value;
  std::string error;
  if (element == nullptr || !detail::parse_value(value_json, state().desktop, &value, &error)) {
    return false;
  }
  element->attributes[attribute] = std::move(value);
  return true;
}

bool remove_attribute(const std::string& element_id, const std::string& attribute) {
  Guard guard(state_lock());
  detail::Element* element = state().desktop.find(element_id);
  return element != nullptr && element->attributes.erase(attribute) != 0;
}

bool vanish(const std::string& element_id) {
  Guard guard(state_lock());
  detail::Element* element = state().desktop.find(element_id);
  if (element == nullptr) {
    return false;
  }
  element->vanished = true;
  return true;
}

bool append_child(const std::string& parent_id, const std::string& element_json) {
  Guard guard(state_lock());
  detail::Element* parent = state().desktop.find(parent_id);
  std::string error;
  if (parent == nullptr) {
    return false;
  }
  detail::Element* child = detail::add_element(element_json, parent->pid, &state().desktop, &error);
  if (child == nullptr) {
    return false;
  }
  parent->has_children = true;
  parent->children.push_back(child);
  return true;
}

bool apply_effect(const std::string& effect_json) {
  Guard guard(state_lock());
  detail::EffectOutcome outcome;
  std::string error;
  if (!detail::apply_effect(effect_json, &state().desktop, &outcome, &error)) {
    return false;
  }
  if (outcome.changes_trust) {
    state().trusted = outcome.trusted;
  }
  return true;
}

AXUIElementRef copy_element(const std::string& element_id) {
  Guard guard(state_lock());
  detail::Element* element = state().desktop.find(element_id);
  if (element == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<AXUIElementRef>(
      detail::new_element_ref(element->shared_from_this(), true));
}

std::string element_id(AXUIElementRef element) {
  Guard guard(state_lock());
  if (detail::look_up(element) != detail::Lookup::live) {
    return "";
  }
  const detail::Object* object =
      static_cast<const detail::Object*>(static_cast<const void*>(element));
  if (object->kind != detail::Kind::element || object->payload->element == nullptr) {
    return "";
  }
  return object->payload->element->id;
}

std::string attribute_json(const std::string& element_id, const std::string& attribute) {
  Guard guard(state_lock());
  const detail::Element* element = state().desktop.find(element_id);
  if (element == nullptr) {
    return "";
  }
  auto found = element->attributes.find(attribute);
  return found == element->attributes.end() ? "" : detail::value_json(found->second);
}

long retain_count(CFTypeRef object) {
  Guard guard(state_lock());
  if (detail::look_up(object) != detail::Lookup::live) {
    return 0;
  }
  return static_cast<const detail::Object*>(object)->program_retains;
}

long outstanding() {
  Guard guard(state_lock());
  return detail::program_retains_outstanding();
}

long calls(const std::string& key) {
  Guard guard(state_lock());
  auto found = state().calls.find(key);
  return found == state().calls.end() ? 0 : found->second;
}

long ax_calls() {
  Guard guard(state_lock());
  long total = 0;
  for (const auto& entry : state().calls) {
    const std::string& key = entry.first;
    const bool ax_function =
        (key.rfind("AXUIElement", 0) == 0 || key.rfind("_AXUIElement", 0) == 0) &&
        key.find(':') == std::string::npos;
    if (ax_function && key != "AXUIElementGetTypeID") {
      total += entry.second;
    }
  }
  return total;
}

void reset_calls() {
  Guard guard(state_lock());
  state().calls.clear();
}

std::string report_json() { return detail::report_text(); }

}  // namespace macsim
