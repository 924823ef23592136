// The accessibility and event-source entry points, one definition for every backend: each does
// what the platform does before it reaches the target application (the lock and the count, the
// round trip's wait, the argument checks in the platform's order, the name read from its string)
// and answers for an application element; the program's backend answers the rest (backend.h).
#include <memory>
#include <string>
#include <vector>

#include "macsim/cf/backend.h"
#include "macsim/cf/call.h"
#include "macsim/cf/object.h"
#include "macsim/cf/utf.h"
#include "macsim/macsim.h"

using macsim::cf::ApplicationIdentity;
using macsim::cf::Call;
using macsim::cf::ElementIdentity;
using macsim::cf::Kind;
using macsim::cf::Object;

namespace {

// What an AXUIElement call works on once the backend let it go ahead: an application, or one of
// the backend's own elements.
struct Target {
  const ApplicationIdentity* application = nullptr;
  ElementIdentity* element = nullptr;
};

// The start of every AXUIElement call: the round trip's wait (not for a call that the platform
// answers from the reference itself, `round_trip` false), then the argument checks: a NULL
// element, a NULL pointer argument (`arguments_given` false) or an object that is not an element
// reference is an illegal argument, a released one aborts. Then the backend's own checks.
AXError begin(const Call& call, AXUIElementRef ref, bool arguments_given, Target* target,
              bool round_trip = true) {
  if (round_trip) {
    call.wait_for_target();
  }
  if (!arguments_given || ref == nullptr) {
    return kAXErrorIllegalArgument;
  }
  const Object* object = macsim::cf::checked(ref, call.function());
  if (object->kind != Kind::element) {
    return kAXErrorIllegalArgument;
  }
  ElementIdentity& identity = *object->payload->element;
  if (const AXError code = call.backend().reach(identity)) {
    return code;
  }
  target->application = dynamic_cast<const ApplicationIdentity*>(&identity);
  if (target->application == nullptr) {
    target->element = &identity;
  }
  return kAXErrorSuccess;
}

// The same for the calls that take an attribute or action name: the name is read as UTF-8 into
// `name` and counted as "function:name" before anything else is checked; a NULL name, or one that
// is not a string, is an illegal argument.
AXError begin_named(Call& call, AXUIElementRef ref, CFStringRef name_string, bool arguments_given,
                    std::string* name, Target* target) {
  bool named = false;
  if (name_string != nullptr) {
    const Object* object = macsim::cf::checked(name_string, call.function());
    if (object->kind == Kind::string) {
      *name = macsim::cf::utf16_to_utf8(object->payload->text);
      call.count_name(*name);
      named = true;
    }
  }
  return begin(call, ref, named && arguments_given, target);
}

// The names of a batch read, from the array the program gave: each read as UTF-8 and counted as
// "function:name" before anything else is checked. False for a NULL array, an object that is not
// an array, or an item that is not a string.
bool read_names(Call& call, CFArrayRef attributes, std::vector<std::string>* names) {
  if (attributes == nullptr) {
    return false;
  }
  const Object* array = macsim::cf::checked(attributes, call.function());
  if (array->kind != Kind::array) {
    return false;
  }
  bool strings = true;
  for (const Object* item : array->payload->items) {
    if (item->kind != Kind::string) {
      strings = false;
      continue;
    }
    names->push_back(macsim::cf::utf16_to_utf8(item->payload->text));
    call.count_name(names->back());
  }
  return strings;
}

}  // namespace

extern "C" {

Boolean AXIsProcessTrusted(void) {
  Call call("AXIsProcessTrusted");
  return call.backend().trusted() ? 1 : 0;
}

AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
  Call call("AXUIElementCreateApplication");
  // Always an element, as on the platform, made from the pid alone without asking the application:
  // calls on it fail when no such application runs.
  return reinterpret_cast<AXUIElementRef>(
      macsim::cf::new_element_ref(std::make_shared<ApplicationIdentity>(pid), true));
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
    return call.backend().copy_application_attribute(target.application->pid(), name, value);
  }
  return call.backend().copy_attribute(*target.element, name, value);
}

// One round trip for all the names: one call counted and one wait, whatever the number of names.
AXError AXUIElementCopyMultipleAttributeValues(AXUIElementRef element, CFArrayRef attributes,
                                               AXCopyMultipleAttributeOptions options,
                                               CFArrayRef* values) {
  Call call("AXUIElementCopyMultipleAttributeValues");
  std::vector<std::string> names;
  const bool named = read_names(call, attributes, &names);
  Target target;
  if (const AXError code = begin(call, element, named && values != nullptr, &target)) {
    return code;
  }
  const bool stop_on_error = (options & kAXCopyMultipleAttributeOptionStopOnError) != 0;
  if (target.application != nullptr) {
    const pid_t pid = target.application->pid();
    return macsim::cf::copy_slot_by_slot(
        names, stop_on_error,
        [&](const std::string& name, CFTypeRef* value) {
          return call.backend().copy_application_attribute(pid, name, value);
        },
        values);
  }
  return call.backend().copy_multiple_attributes(*target.element, names, stop_on_error, values);
}

AXError AXUIElementCopyActionNames(AXUIElementRef element, CFArrayRef* names) {
  Call call("AXUIElementCopyActionNames");
  Target target;
  if (const AXError code = begin(call, element, names != nullptr, &target)) {
    return code;
  }
  if (target.application != nullptr) {
    *names = reinterpret_cast<CFArrayRef>(macsim::cf::new_array(true));
    return kAXErrorSuccess;
  }
  return call.backend().copy_action_names(*target.element, names);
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
  if (target.application != nullptr) {
    *settable = 0;
    return kAXErrorSuccess;
  }
  return call.backend().attribute_settable(*target.element, name, settable);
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
  return call.backend().perform_action(*target.element, name);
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
  return call.backend().set_attribute(*target.element, name, *given);
}

AXError AXUIElementGetPid(AXUIElementRef element, pid_t* pid) {
  Call call("AXUIElementGetPid");
  Target target;
  // The reference holds the pid of its application: no round trip to it.
  if (const AXError code = begin(call, element, pid != nullptr, &target, false)) {
    return code;
  }
  if (target.application != nullptr) {
    *pid = target.application->pid();
    return kAXErrorSuccess;
  }
  return call.backend().pid(*target.element, pid);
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
  return call.backend().window(*target.element, identifier);
}

void AXRequestBegin(void) {
  Call call("AXRequestBegin");
  call.backend().begin_request();
}

void AXRequestEnd(void) {
  Call call("AXRequestEnd");
  call.backend().end_request();
}

CFTimeInterval CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID stateID,
                                                      CGEventType eventType) {
  (void)stateID;
  (void)eventType;
  Call call("CGEventSourceSecondsSinceLastEventType");
  return call.backend().seconds_since_last_input();
}

}  // extern "C"
