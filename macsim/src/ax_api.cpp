// Accessibility and event-source entry points: every AXUIElement call answers from the simulated
// desktop with the platform's AXError codes, after the configured round-trip latency.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop_format.h"
#include "macsim/macsim.h"
#include "object.h"
#include "state.h"
#include "utf.h"

using macsim::detail::Application;
using macsim::detail::Call;
using macsim::detail::checked;
using macsim::detail::Element;
using macsim::detail::Kind;
using macsim::detail::Object;
using macsim::detail::State;

namespace {

// What an element reference stands for, once the call may go ahead.
struct Target {
  Element* element = nullptr;                // an element of the desktop
  const Application* application = nullptr;  // or an application element
};

// The checks every AXUIElement call makes before it reaches the target, in the platform's order:
// arguments, permission, then the element itself.
AXError reach(const Call& call, AXUIElementRef ref, Target* out) {
  if (ref == nullptr) {
    return kAXErrorIllegalArgument;
  }
  const Object* object = checked(ref, call.function());
  if (object->kind != Kind::element) {
    return kAXErrorIllegalArgument;
  }
  State& state = call.state();
  if (!state.trusted) {
    return kAXErrorAPIDisabled;
  }
  if (object->payload->element == nullptr) {
    out->application = state.desktop.application(static_cast<pid_t>(object->integer));
    return out->application == nullptr ? kAXErrorCannotComplete : kAXErrorSuccess;
  }
  out->element = object->payload->element.get();
  return out->element->vanished ? kAXErrorInvalidUIElement : kAXErrorSuccess;
}

// The start every AXUIElement call shares: the round trip, then the checks. `arguments_given` is
// false when a pointer argument that the call needs is NULL. Success: the call goes ahead.
AXError begin(const Call& call, AXUIElementRef element, bool arguments_given, Target* target) {
  call.wait_for_target();
  if (!arguments_given) {
    return kAXErrorIllegalArgument;
  }
  return reach(call, element, target);
}

// The same for the calls that take an attribute or action name: the name is read as UTF-8 into
// `name` and counted as "function:name" first; a NULL name, or one that is not a string, is an
// illegal argument.
AXError begin_named(Call& call, AXUIElementRef element, CFStringRef name_string,
                    bool arguments_given, std::string* name, Target* target) {
  bool named = false;
  if (name_string != nullptr) {
    const Object* object = checked(name_string, call.function());
    if (object->kind == Kind::string) {
      *name = macsim::detail::utf16_to_utf8(object->payload->text);
      call.count_name(*name);
      named = true;
    }
  }
  return begin(call, element, named && arguments_given, target);
}

// An error that the desktop file injects for `key`, or success (always for an application).
AXError injected(const Target& target, const std::string& key) {
  if (target.element == nullptr) {
    return kAXErrorSuccess;
  }
  auto found = target.element->errors.find(key);
  return found == target.element->errors.end() ? kAXErrorSuccess : found->second;
}

void press_effects(State& state, Element* element) {
  // Copied: an effect may change the element's own list.
  const std::vector<std::string> effects = element->on_press;
  for (const std::string& effect : effects) {
    macsim::detail::EffectOutcome outcome;
    std::string error;
    if (macsim::detail::apply_effect(effect, &state.desktop, &outcome, &error) &&
        outcome.changes_trust) {
      state.trusted = outcome.trusted;
    }
  }
}

}  // namespace

extern "C" {

Boolean AXIsProcessTrusted(void) {
  Call call("AXIsProcessTrusted");
  return call.state().trusted ? 1 : 0;
}

CFTypeID AXUIElementGetTypeID(void) {
  Call call("AXUIElementGetTypeID");
  return macsim::detail::element_type_id;
}

AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
  Call call("AXUIElementCreateApplication");
  call.wait_for_target();
  // Always an element, as on the platform; calls on it fail when no such application runs.
  return reinterpret_cast<AXUIElementRef>(macsim::detail::new_application_ref(pid, true));
}

AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                      CFTypeRef* value) {
  Call call("AXUIElementCopyAttributeValue");
  std::string name;
  Target target;
  if (const AXError code =
          begin_named(call, element, attribute, value != nullptr, &name, &target)) {
    return code;
  }
  if (target.application != nullptr) {
    if (name == "AXRole") {
      *value = macsim::detail::new_string(u"AXApplication", true);
      return kAXErrorSuccess;
    }
    if (name == "AXWindows") {
      *value = macsim::detail::make_element_array(target.application->windows, true);
      return kAXErrorSuccess;
    }
    return kAXErrorAttributeUnsupported;
  }
  if (const AXError code = injected(target, name)) {
    return code;
  }
  auto stored = target.element->attributes.find(name);
  if (stored != target.element->attributes.end()) {
    if (stored->second.kind == macsim::detail::Value::Kind::null) {
      return kAXErrorNoValue;
    }
    *value = macsim::detail::make_object(stored->second, true);
    return kAXErrorSuccess;
  }
  if (name == "AXChildren" && target.element->has_children) {
    *value = macsim::detail::make_element_array(target.element->children, true);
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
  Object* array = macsim::detail::new_array(true);
  if (target.element != nullptr) {
    for (const std::string& action : target.element->actions) {
      std::u16string text;
      macsim::detail::utf8_to_utf16(reinterpret_cast<const unsigned char*>(action.data()),
                                    action.size(), &text);
      macsim::detail::array_append(array, macsim::detail::new_string(std::move(text), false));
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
  if (const AXError code = injected(target, "settable:" + name)) {
    return code;
  }
  *settable = target.element != nullptr && target.element->settable.count(name) != 0 ? 1 : 0;
  return kAXErrorSuccess;
}

AXError AXUIElementPerformAction(AXUIElementRef element, CFStringRef action) {
  Call call("AXUIElementPerformAction");
  std::string name;
  Target target;
  if (const AXError code = begin_named(call, element, action, true, &name, &target)) {
    return code;
  }
  if (target.application != nullptr) {
    return kAXErrorActionUnsupported;
  }
  if (const AXError code = injected(target, "perform:" + name)) {
    return code;
  }
  const std::vector<std::string>& actions = target.element->actions;
  if (std::find(actions.begin(), actions.end(), name) == actions.end()) {
    return kAXErrorActionUnsupported;
  }
  if (name == "AXPress") {
    press_effects(call.state(), target.element);
  }
  return kAXErrorSuccess;
}

AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                     CFTypeRef value) {
  Call call("AXUIElementSetAttributeValue");
  // A released value is a fault of the program whatever else the call finds.
  const Object* given = value != nullptr ? checked(value, call.function()) : nullptr;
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
  if (target.element->settable.count(name) == 0) {
    return kAXErrorAttributeUnsupported;
  }
  macsim::detail::Value stored;
  if (!macsim::detail::value_from_object(given, call.state().desktop, &stored)) {
    return kAXErrorIllegalArgument;
  }
  target.element->attributes[name] = std::move(stored);
  return kAXErrorSuccess;
}

AXError AXUIElementGetPid(AXUIElementRef element, pid_t* pid) {
  Call call("AXUIElementGetPid");
  Target target;
  if (const AXError code = begin(call, element, pid != nullptr, &target)) {
    return code;
  }
  if (target.application != nullptr) {
    *pid = target.application->pid;
    return kAXErrorSuccess;
  }
  if (const AXError code = injected(target, "pid")) {
    return code;
  }
  *pid = target.element->pid;
  return kAXErrorSuccess;
}

AXError _AXUIElementGetWindow(AXUIElementRef element, CGWindowID* identifier) {
  Call call("_AXUIElementGetWindow");
  Target target;
  if (const AXError code = begin(call, element, identifier != nullptr, &target)) {
    return code;
  }
  if (target.application != nullptr) {
    return kAXErrorNoValue;
  }
  if (const AXError code = injected(target, "window")) {
    return code;
  }
  if (!target.element->has_window) {
    return kAXErrorNoValue;
  }
  *identifier = target.element->window;
  return kAXErrorSuccess;
}

CFTypeID AXValueGetTypeID(void) {
  Call call("AXValueGetTypeID");
  return macsim::detail::ax_value_type_id;
}

AXValueType AXValueGetType(AXValueRef value) {
  Call call("AXValueGetType");
  const Object* object = checked(value, "AXValueGetType");
  return object->kind == Kind::ax_value ? object->value_type : kAXValueTypeIllegal;
}

Boolean AXValueGetValue(AXValueRef value, AXValueType theType, void* valuePtr) {
  Call call("AXValueGetValue");
  const Object* object = checked(value, "AXValueGetValue");
  if (object->kind != Kind::ax_value || object->value_type != theType || valuePtr == nullptr) {
    return 0;
  }
  if (theType == kAXValueTypeCGPoint) {
    const CGPoint point = {object->real, object->second};
    std::memcpy(valuePtr, &point, sizeof point);
  } else if (theType == kAXValueTypeCGSize) {
    const CGSize size = {object->real, object->second};
    std::memcpy(valuePtr, &size, sizeof size);
  } else {
    const CFRange range = {static_cast<CFIndex>(object->integer),
                           static_cast<CFIndex>(object->length)};
    std::memcpy(valuePtr, &range, sizeof range);
  }
  return 1;
}

CFTimeInterval CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID stateID,
                                                      CGEventType eventType) {
  (void)stateID;
  (void)eventType;
  Call call("CGEventSourceSecondsSinceLastEventType");
  const State& state = call.state();
  if (state.has_idle_seconds) {
    return state.idle_seconds;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - state.started).count();
}

}  // extern "C"
