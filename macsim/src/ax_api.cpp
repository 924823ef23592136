// Accessibility and event-source entry points of the file desktop: every AXUIElement call answers
// from the simulated desktop with the platform's AXError codes, after the configured round-trip
// latency.
#include <algorithm>
#include <chrono>
#include <memory>

#include "macsim/cf/call.h"
#include "macsim/cf/element_call.h"
#include "macsim/cf/object.h"
#include "macsim/cf/utf.h"
#include "macsim/macsim.h"
#include "state.h"
#include "value_objects.h"

using macsim::cf::ApplicationIdentity;
using macsim::cf::Call;
using macsim::cf::Object;
using macsim::detail::Application;
using macsim::detail::Element;
using macsim::detail::State;

namespace {

// What an element reference stands for, once the call may go ahead: an element of the desktop, or
// an application element.
using Target = macsim::cf::Reached<Element, Application>;

// After the checks that every backend makes: permission, then the element itself.
AXError reach(macsim::cf::ElementIdentity* identity, Target* out) {
  // Permission is tested before the element, so without trust even a vanished element answers
  // kAXErrorAPIDisabled.
  State& state = macsim::detail::state();
  if (!state.desktop.trusted) {
    return kAXErrorAPIDisabled;
  }
  // An application reference carries just a pid, looked up afresh on each call, so the same
  // reference can fail now and work once the desktop has an application with that pid.
  if (const auto* application = dynamic_cast<const ApplicationIdentity*>(identity)) {
    out->application = state.desktop.application(application->pid());
    return out->application == nullptr ? kAXErrorCannotComplete : kAXErrorSuccess;
  }
  // The cast gives null for an identity that is no Element, which is reported like a vanished one.
  // On success exactly one of the target's two pointers is set, and the entry points branch on
  // that.
  out->element = dynamic_cast<Element*>(identity);
  return out->element == nullptr || out->element->vanished ? kAXErrorInvalidUIElement
                                                           : kAXErrorSuccess;
}

// The start of every AXUIElement call: the shared checks, then reach().
using Start = macsim::cf::ElementCallStart<Target, reach>;
constexpr auto begin = &Start::begin;
constexpr auto begin_named = &Start::begin_named;

// An error that the desktop file injects for `key`, or success (always for an application).
AXError injected(const Target& target, const std::string& key) {
  // Keys are a plain attribute name, a prefixed one such as "set:AXValue", or a fixed word such as
  // "pid". An exact key wins over "*", which covers every other key, so an entry for "AXRole" can
  // differ from the element's general error.
  if (target.element == nullptr) {
    return kAXErrorSuccess;
  }
  const std::map<std::string, AXError>& errors = target.element->definition->errors;
  auto found = errors.find(key);
  if (found == errors.end()) {
    found = errors.find("*");
  }
  return found == errors.end() ? kAXErrorSuccess : found->second;
}

// Effects run in list order, each on the desktop the previous one left. The list must stay alive
// throughout, which is why callers hold the definition that owns it.
void apply_effects(State& state, const std::vector<macsim::detail::Effect>& effects) {
  for (const macsim::detail::Effect& effect : effects) {
    state.desktop.apply(effect);
  }
}

// The effects of copying `name` from the element, after the copy has succeeded.
void copy_effects(State& state, const Element& element, const std::string& name) {
  // Held: the definition outlives anything an effect changes.
  const std::shared_ptr<const macsim::detail::ElementDefinition> definition = element.definition;
  auto found = definition->on_copy.find(name);
  if (found != definition->on_copy.end()) {
    apply_effects(state, found->second);
  }
}

}  // namespace

extern "C" {

// Answers from the same flag that reach() tests, but as a plain yes or no, since there is no
// element to check.
Boolean AXIsProcessTrusted(void) {
  Call call("AXIsProcessTrusted");
  return macsim::detail::state().desktop.trusted ? 1 : 0;
}

AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
  Call call("AXUIElementCreateApplication");
  // Waits here explicitly because there is no element yet to pass through begin().
  call.wait_for_target();
  // Always an element, as on the platform; calls on it fail when no such application runs.
  return reinterpret_cast<AXUIElementRef>(
      macsim::cf::new_element_ref(std::make_shared<ApplicationIdentity>(pid), true));
}

AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                      CFTypeRef* value) {
  Call call("AXUIElementCopyAttributeValue");
  std::string name;
  Target target;
  // kAXErrorSuccess is 0, so the branch is taken for errors alone; the other entry points use the
  // same form.
  if (const AXError code =
          begin_named(call, element, attribute, value != nullptr, &name, &target)) {
    return code;
  }
  if (target.application != nullptr) {
    // Applications answer these two attributes directly, without injected errors or copy effects.
    if (name == "AXRole") {
      *value = macsim::cf::new_string(u"AXApplication", true);
      return kAXErrorSuccess;
    }
    if (name == "AXWindows") {
      *value = macsim::detail::make_element_array(target.application->windows, true);
      return kAXErrorSuccess;
    }
    return kAXErrorAttributeUnsupported;
  }
  // An injected error comes before the lookup, so it hides a stored value and keeps the copy
  // effects from running.
  if (const AXError code = injected(target, name)) {
    return code;
  }
  auto stored = target.element->attributes.find(name);
  if (stored != target.element->attributes.end()) {
    // A stored null means the attribute exists without a value, kAXErrorNoValue, whereas a name
    // that is not stored ends as kAXErrorAttributeUnsupported. Neither triggers copy effects.
    if (stored->second.kind == macsim::detail::Value::Kind::null) {
      return kAXErrorNoValue;
    }
    *value = macsim::detail::make_object(stored->second, true);
    // Runs after the result is built, so the caller gets the value from before the effects.
    // `stored` must not be used past this point, since an effect may change the attribute map.
    copy_effects(macsim::detail::state(), *target.element, name);
    return kAXErrorSuccess;
  }
  // Reached only when no "AXChildren" attribute is stored, so a stored one takes precedence. With
  // `has_children` set and no children the answer is an empty array, not an error.
  if (name == "AXChildren" && target.element->has_children) {
    *value = macsim::detail::make_element_array(target.element->children, true);
    copy_effects(macsim::detail::state(), *target.element, name);
    return kAXErrorSuccess;
  }
  return kAXErrorAttributeUnsupported;
}

AXError AXUIElementCopyActionNames(AXUIElementRef element, CFArrayRef* names) {
  Call call("AXUIElementCopyActionNames");
  Target target;
  if (const AXError code = begin(call, element, names != nullptr, &target)) {
    return code;
  }
  if (const AXError code = injected(target, "actions")) {
    return code;
  }
  Object* array = macsim::cf::new_array(true);
  // An application has no actions here and gets an empty array with success.
  if (target.element != nullptr) {
    for (const std::string& action : target.element->definition->actions) {
      std::u16string text;
      macsim::cf::utf8_to_utf16(reinterpret_cast<const unsigned char*>(action.data()),
                                    action.size(), &text);
      macsim::cf::array_append(array, macsim::cf::new_string(std::move(text), false));
    }
  }
  *names = reinterpret_cast<CFArrayRef>(array);
  return kAXErrorSuccess;
}

AXError AXUIElementIsAttributeSettable(AXUIElementRef element, CFStringRef attribute,
                                       Boolean* settable) {
  Call call("AXUIElementIsAttributeSettable");
  std::string name;
  Target target;
  if (const AXError code =
          begin_named(call, element, attribute, settable != nullptr, &name, &target)) {
    return code;
  }
  // The prefix keeps this error apart from one for copying the same attribute. For an application
  // injected() gives success, and the answer below is then 0.
  if (const AXError code = injected(target, "settable:" + name)) {
    return code;
  }
  *settable =
      target.element != nullptr && target.element->definition->settable.count(name) != 0 ? 1 : 0;
  return kAXErrorSuccess;
}

AXError AXUIElementPerformAction(AXUIElementRef element, CFStringRef action) {
  Call call("AXUIElementPerformAction");
  std::string name;
  Target target;
  // Passes true because there is no output pointer to check.
  if (const AXError code = begin_named(call, element, action, true, &name, &target)) {
    return code;
  }
  if (target.application != nullptr) {
    return kAXErrorActionUnsupported;
  }
  if (const AXError code = injected(target, "perform:" + name)) {
    return code;
  }
  const std::vector<std::string>& actions = target.element->definition->actions;
  // The action must be listed by the element, so even AXPress is refused when the definition omits
  // it.
  if (std::find(actions.begin(), actions.end(), name) == actions.end()) {
    return kAXErrorActionUnsupported;
  }
  // Other listed actions succeed without changing the desktop; only AXPress has effects, a delay
  // and a result of its own.
  if (name != "AXPress") {
    return kAXErrorSuccess;
  }
  // Held: the definition outlives anything an effect changes.
  const std::shared_ptr<const macsim::detail::ElementDefinition> definition =
      target.element->definition;
  // The effects are applied before the delay and whatever `press_result` says, so a press that
  // reports kAXErrorCannotComplete may still have changed the desktop. Callers cannot take an
  // error as proof that nothing happened.
  apply_effects(macsim::detail::state(), definition->on_press);
  macsim::cf::wait_microseconds(definition->press_latency_us);
  return definition->press_result;
}

AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                     CFTypeRef value) {
  Call call("AXUIElementSetAttributeValue");
  // A released value is a fault of the program whatever else the call finds.
  const Object* given = value != nullptr ? macsim::cf::checked(value, call.function()) : nullptr;
  std::string name;
  Target target;
  if (const AXError code =
          begin_named(call, element, attribute, given != nullptr, &name, &target)) {
    return code;
  }
  if (target.application != nullptr) {
    return kAXErrorAttributeUnsupported;
  }
  if (const AXError code = injected(target, "set:" + name)) {
    return code;
  }
  // Being settable is decided by the definition alone, whether or not the attribute currently has
  // a value.
  if (target.element->definition->settable.count(name) == 0) {
    return kAXErrorAttributeUnsupported;
  }
  macsim::detail::Value stored;
  // Converts into a local first, so a value that cannot be represented leaves the old attribute in
  // place.
  if (!macsim::detail::value_from_object(given, macsim::detail::state().desktop, &stored)) {
    return kAXErrorIllegalArgument;
  }
  // Creates the attribute if it was absent. Later copies find it in the same map, ahead of the
  // built-in AXChildren answer.
  target.element->attributes[name] = std::move(stored);
  return kAXErrorSuccess;
}

AXError AXUIElementGetPid(AXUIElementRef element, pid_t* pid) {
  Call call("AXUIElementGetPid");
  Target target;
  if (const AXError code = begin(call, element, pid != nullptr, &target)) {
    return code;
  }
  // begin() has already resolved the application, so a reference to a pid that is not running
  // fails with kAXErrorCannotComplete instead of returning that pid.
  if (target.application != nullptr) {
    *pid = target.application->pid;
    return kAXErrorSuccess;
  }
  if (const AXError code = injected(target, "pid")) {
    return code;
  }
  *pid = target.element->pid();
  return kAXErrorSuccess;
}

AXError _AXUIElementGetWindow(AXUIElementRef element, CGWindowID* identifier) {
  Call call("_AXUIElementGetWindow");
  Target target;
  if (const AXError code = begin(call, element, identifier != nullptr, &target)) {
    return code;
  }
  // Applications have no window number, and an element whose definition gives none answers the
  // same way below.
  if (target.application != nullptr) {
    return kAXErrorNoValue;
  }
  if (const AXError code = injected(target, "window")) {
    return code;
  }
  const std::optional<std::uint32_t>& window = target.element->definition->window;
  if (!window) {
    return kAXErrorNoValue;
  }
  *identifier = *window;
  return kAXErrorSuccess;
}

CFTimeInterval CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID stateID,
                                                      CGEventType eventType) {
  (void)stateID;
  (void)eventType;
  Call call("CGEventSourceSecondsSinceLastEventType");
  const State& state = macsim::detail::state();
  // A configured idle time wins, 0 included, since the test is for presence. Otherwise the time
  // since `state.started` is reported, on a steady clock so that changes of the system time cannot
  // make it jump.
  if (state.desktop.idle_seconds) {
    return *state.desktop.idle_seconds;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - state.started).count();
}

}  // extern "C"
