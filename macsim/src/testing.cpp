// The file desktop's in-process test interface: builds and changes the simulated desktop. None of
// these calls is counted as a call of the program.
#include "macsim/testing.h"

#include <cstdio>
#include <cstdlib>

#include "desktop_format.h"
#include "macsim/cf/call.h"
#include "macsim/cf/object.h"
#include "state.h"

namespace macsim {

namespace {

using detail::state;
using Guard = std::lock_guard<std::recursive_mutex>;

// Goes through the loading accessor, so a first use without a prior load_desktop reads the
// environment's desktop or the sample, and may end the process. Callers hold the lock for as long
// as they use the reference.
detail::Desktop& desktop() { return state().desktop; }

}  // namespace

// Parses into a local desktop first, so text that does not fit leaves the served desktop and its
// call counts as they were; the message reaches the caller only through a non-null `error`.
bool load_desktop(const std::string& desktop_json, std::string* error) {
  Guard guard(cf::state_lock());
  detail::Desktop loaded;
  std::string message;
  if (!detail::parse_desktop(desktop_json, &loaded, &message)) {
    if (error != nullptr) {
      *error = message;
    }
    return false;
  }
  // The non-loading accessor keeps a bad MACSIM_DESKTOP from ending a process that brings its own
  // desktop.
  detail::state_unloaded().install(std::move(loaded));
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
  Guard guard(cf::state_lock());
  desktop().trusted = trusted;
}

void set_idle_seconds(double seconds) {
  Guard guard(cf::state_lock());
  desktop().idle_seconds = seconds;
}

void set_call_latency_us(std::uint64_t microseconds) {
  Guard guard(cf::state_lock());
  desktop().call_latency_us = microseconds;
}

bool set_attribute(const std::string& element_id, const std::string& attribute,
                   const std::string& value_json) {
  Guard guard(cf::state_lock());
  detail::Element* element = desktop().find(element_id);
  detail::Value value;
  std::string error;
  // The element is touched only once three checks pass: it exists, the JSON parses, and a
  // reference such as {"ref": "label"} resolves in this desktop. A failure keeps the old attribute
  // value.
  if (element == nullptr || !detail::parse_value(value_json, &value, &error) ||
      !desktop().resolve(value, &value)) {
    return false;
  }
  element->attributes[attribute] = std::move(value);
  return true;
}

bool remove_attribute(const std::string& element_id, const std::string& attribute) {
  Guard guard(cf::state_lock());
  detail::Element* element = desktop().find(element_id);
  return element != nullptr && element->attributes.erase(attribute) != 0;
}

bool vanish(const std::string& element_id) {
  Guard guard(cf::state_lock());
  detail::Element* element = desktop().find(element_id);
  if (element == nullptr) {
    return false;
  }
  // Only a mark: the element stays in the desktop, and the arrays built for the program skip it
  // from then on.
  element->vanished = true;
  return true;
}

bool append_child(const std::string& parent_id, const std::string& element_json) {
  Guard guard(cf::state_lock());
  detail::Element* parent = desktop().find(parent_id);
  auto child = std::make_shared<detail::ElementDefinition>();
  std::string error;
  return parent != nullptr && detail::parse_element(element_json, child.get(), &error) &&
         desktop().append_child(parent, child);
}

bool apply_effect(const std::string& effect_json) {
  Guard guard(cf::state_lock());
  detail::Effect effect;
  std::string error;
  return detail::parse_effect(effect_json, &effect, &error) && desktop().apply(effect);
}

AXUIElementRef copy_element(const std::string& element_id) {
  Guard guard(cf::state_lock());
  detail::Element* element = desktop().find(element_id);
  if (element == nullptr) {
    return nullptr;
  }
  // Made as owned by the program, so the caller must release a non-null result.
  return reinterpret_cast<AXUIElementRef>(cf::new_element_ref(element->shared_from_this(), true));
}

std::string element_id(AXUIElementRef element) {
  Guard guard(cf::state_lock());
  // Asked before the cast, since only a live object's fields may be read; a reference that is not
  // live gives an empty id.
  if (cf::look_up(element) != cf::Lookup::live) {
    return "";
  }
  const auto* object = static_cast<const cf::Object*>(static_cast<const void*>(element));
  if (object->kind != cf::Kind::element) {
    return "";
  }
  // The payload holds a more general element type; one that is not of the file desktop gives null
  // here and so an empty id.
  const auto* found = dynamic_cast<const detail::Element*>(object->payload->element.get());
  return found == nullptr ? "" : found->id();
}

std::string attribute_json(const std::string& element_id, const std::string& attribute) {
  Guard guard(cf::state_lock());
  const detail::Element* element = desktop().find(element_id);
  if (element == nullptr) {
    return "";
  }
  auto found = element->attributes.find(attribute);
  return found == element->attributes.end() ? "" : detail::value_json(found->second);
}

}  // namespace macsim
