// The file desktop as the backend beneath the accessibility entry points: every AXUIElement call
// answers from the simulated desktop with the platform's AXError codes, after the configured
// round-trip latency, which the shared entry points wait.
#include <algorithm>
#include <chrono>
#include <memory>

#include "macsim/cf/backend.h"
#include "macsim/cf/call.h"
#include "macsim/cf/object.h"
#include "macsim/cf/utf.h"
#include "macsim/macsim.h"
#include "state.h"
#include "value_objects.h"

namespace macsim::detail {

namespace {

// The desktop's element that `identity` stands for, in `*element` (the element calls are made only
// on identities that reach() found to be elements of the desktop), and the error that the desktop
// file injects on it for `key`, or success.
AXError injected(cf::ElementIdentity& identity, const std::string& key, Element** element) {
  *element = &static_cast<Element&>(identity);
  const std::map<std::string, AXError>& errors = (*element)->definition->errors;
  auto found = errors.find(key);
  if (found == errors.end()) {
    found = errors.find("*");
  }
  return found == errors.end() ? kAXErrorSuccess : found->second;
}

void apply_effects(State& state, const std::vector<Effect>& effects) {
  for (const Effect& effect : effects) {
    state.desktop.apply(effect);
  }
}

// The effects of copying `name` from the element, after the copy has succeeded.
void copy_effects(State& state, const Element& element, const std::string& name) {
  // Held: the definition outlives anything an effect changes.
  const std::shared_ptr<const ElementDefinition> definition = element.definition;
  auto found = definition->on_copy.find(name);
  if (found != definition->on_copy.end()) {
    apply_effects(state, found->second);
  }
}

class FileDesktop : public cf::Backend {
 public:
  void prepare() override { (void)state(); }
  std::uint64_t call_latency_us() const override { return state().desktop.call_latency_us; }

  bool trusted() override { return state().desktop.trusted; }

  double seconds_since_last_input() override {
    const State& current = state();
    if (current.desktop.idle_seconds) {
      return *current.desktop.idle_seconds;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - current.started)
        .count();
  }

  // Permission, then the application or the element itself; the element's injected errors come
  // after, with each call's key.
  AXError reach(cf::ElementIdentity& identity) override {
    const Desktop& desktop = state().desktop;
    if (!desktop.trusted) {
      return kAXErrorAPIDisabled;
    }
    if (const auto* application = dynamic_cast<const cf::ApplicationIdentity*>(&identity)) {
      return desktop.application(application->pid()) == nullptr ? kAXErrorCannotComplete
                                                                : kAXErrorSuccess;
    }
    const auto* element = dynamic_cast<const Element*>(&identity);
    return element == nullptr || element->vanished ? kAXErrorInvalidUIElement : kAXErrorSuccess;
  }

  AXError copy_application_attribute(pid_t pid, const std::string& name,
                                     CFTypeRef* value) override {
    if (name == "AXRole") {
      *value = cf::new_string(u"AXApplication", true);
      return kAXErrorSuccess;
    }
    if (name == "AXWindows") {
      *value = make_element_array(state().desktop.application(pid)->windows, true);
      return kAXErrorSuccess;
    }
    return kAXErrorAttributeUnsupported;
  }

  AXError copy_attribute(cf::ElementIdentity& identity, const std::string& name,
                         CFTypeRef* value) override {
    Element* element = nullptr;
    if (const AXError code = injected(identity, name, &element)) {
      return code;
    }
    auto stored = element->attributes.find(name);
    if (stored != element->attributes.end()) {
      if (stored->second.kind == Value::Kind::null) {
        return kAXErrorNoValue;
      }
      *value = make_object(stored->second, true);
      copy_effects(state(), *element, name);
      return kAXErrorSuccess;
    }
    if (name == "AXChildren" && element->has_children) {
      *value = make_element_array(element->children, true);
      copy_effects(state(), *element, name);
      return kAXErrorSuccess;
    }
    return kAXErrorAttributeUnsupported;
  }

  // "multiple" (or "*") fails the whole call; otherwise each slot is the single copy's answer,
  // its on_copy effects applied in order.
  AXError copy_multiple_attributes(cf::ElementIdentity& identity,
                                   const std::vector<std::string>& names, bool stop_on_error,
                                   CFArrayRef* values) override {
    Element* element = nullptr;
    if (const AXError code = injected(identity, "multiple", &element)) {
      return code;
    }
    return Backend::copy_multiple_attributes(identity, names, stop_on_error, values);
  }

  AXError copy_action_names(cf::ElementIdentity& identity, CFArrayRef* names) override {
    Element* element = nullptr;
    if (const AXError code = injected(identity, "actions", &element)) {
      return code;
    }
    cf::Object* array = cf::new_array(true);
    for (const std::string& action : element->definition->actions) {
      std::u16string text;
      cf::utf8_to_utf16(reinterpret_cast<const unsigned char*>(action.data()), action.size(),
                        &text);
      cf::array_append(array, cf::new_string(std::move(text), false));
    }
    *names = reinterpret_cast<CFArrayRef>(array);
    return kAXErrorSuccess;
  }

  AXError attribute_settable(cf::ElementIdentity& identity, const std::string& name,
                             Boolean* settable) override {
    Element* element = nullptr;
    if (const AXError code = injected(identity, "settable:" + name, &element)) {
      return code;
    }
    *settable = element->definition->settable.count(name) != 0 ? 1 : 0;
    return kAXErrorSuccess;
  }

  AXError perform_action(cf::ElementIdentity& identity, const std::string& action) override {
    Element* element = nullptr;
    if (const AXError code = injected(identity, "perform:" + action, &element)) {
      return code;
    }
    const std::vector<std::string>& actions = element->definition->actions;
    if (std::find(actions.begin(), actions.end(), action) == actions.end()) {
      return kAXErrorActionUnsupported;
    }
    if (action != "AXPress") {
      return kAXErrorSuccess;
    }
    // Held: the definition outlives anything an effect changes.
    const std::shared_ptr<const ElementDefinition> definition = element->definition;
    apply_effects(state(), definition->on_press);
    cf::wait_microseconds(definition->press_latency_us);
    return definition->press_result;
  }

  AXError set_attribute(cf::ElementIdentity& identity, const std::string& name,
                        const cf::Object& value) override {
    Element* element = nullptr;
    if (const AXError code = injected(identity, "set:" + name, &element)) {
      return code;
    }
    if (element->definition->settable.count(name) == 0) {
      return kAXErrorAttributeUnsupported;
    }
    Value stored;
    if (!value_from_object(&value, state().desktop, &stored)) {
      return kAXErrorIllegalArgument;
    }
    element->attributes[name] = std::move(stored);
    return kAXErrorSuccess;
  }

  AXError pid(cf::ElementIdentity& identity, pid_t* out) override {
    Element* element = nullptr;
    if (const AXError code = injected(identity, "pid", &element)) {
      return code;
    }
    *out = element->pid();
    return kAXErrorSuccess;
  }

  AXError window(cf::ElementIdentity& identity, CGWindowID* out) override {
    Element* element = nullptr;
    if (const AXError code = injected(identity, "window", &element)) {
      return code;
    }
    if (!element->definition->window) {
      return kAXErrorNoValue;
    }
    *out = *element->definition->window;
    return kAXErrorSuccess;
  }
};

}  // namespace

}  // namespace macsim::detail

namespace macsim::cf {

Backend& backend() {
  static Backend* const file_desktop = new detail::FileDesktop();  // never destroyed
  return *file_desktop;
}

}  // namespace macsim::cf
