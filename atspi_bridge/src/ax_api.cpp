// The accessibility and event-source entry points over AT-SPI: each AXUIElement call answers from
// the live desktop, through the accessibility bus, with the platform's AXError codes.
#include <memory>

#include "attributes.h"
#include "element.h"
#include "idle_time.h"
#include "macsim/cf/call.h"
#include "macsim/cf/element_call.h"
#include "macsim/cf/object.h"
#include "macsim/macsim.h"

using macsim::cf::Call;

namespace {

// The live desktop needs no preparation (the bus is connected at the first call that needs it)
// and waits no latency of its own: its round trips are real.
class AtspiBackend : public macsim::cf::Backend {
 public:
  void prepare() override {}
  std::uint64_t call_latency_us() const override { return 0; }
};

// The lambda exists for its side effect: initializing this constant registers the backend during
// static initialization, and the returned true only gives the constant a value. The backend is
// made with new and is not deleted here.
const bool registered = [] {
  macsim::cf::register_backend(new AtspiBackend());
  return true;
}();

using Target = macsim::cf::Reached<atspi_bridge::Element, macsim::cf::ApplicationIdentity>;

// Tries both casts on the same identity, and a cast that does not fit leaves its pointer null. On
// success at least one pointer is set, so the entry points test application first and may then
// dereference element without another check. Both pointers are borrowed from the identity and must
// not outlive it.
AXError reach(macsim::cf::ElementIdentity* identity, Target* target) {
  target->element = dynamic_cast<atspi_bridge::Element*>(identity);
  target->application = dynamic_cast<const macsim::cf::ApplicationIdentity*>(identity);
  if (target->element == nullptr && target->application == nullptr) {
    return kAXErrorInvalidUIElement;
  }
  return kAXErrorSuccess;
}

using Start = macsim::cf::ElementCallStart<Target, reach>;
// Both forms resolve the element through reach(), which is a template argument of Start. begin
// serves the calls that take only an element; begin_named serves those that also take an attribute
// or action string, and fills in name.
constexpr auto begin = &Start::begin;
constexpr auto begin_named = &Start::begin_named;

}  // namespace

extern "C" {

Boolean AXIsProcessTrusted(void) {
  Call call("AXIsProcessTrusted");
  (void)registered;
  // No permission record is consulted: the program counts as trusted when the accessibility bus
  // answers, so the result can change between calls.
  return atspi_bridge::Link::instance().bus_answers() ? 1 : 0;
}

// Only the pid is stored in the identity, and it is not checked here. Later calls recognise the
// ApplicationIdentity in reach() and take their application branch.
AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
  Call call("AXUIElementCreateApplication");
  // Always an element, as on the platform; calls on it fail when no such application runs.
  return reinterpret_cast<AXUIElementRef>(macsim::cf::new_element_ref(
      std::make_shared<macsim::cf::ApplicationIdentity>(pid), true));
}

AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                      CFTypeRef* value) {
  Call call("AXUIElementCopyAttributeValue");
  std::string name;
  Target target;
  // The null test of value travels with the other arguments, and any code other than success
  // (which is 0) returns here, before value is written or target is read.
  if (const AXError code =
          begin_named(call, element, attribute, value != nullptr, &name, &target)) {
    return code;
  }
  // An application is known by its pid alone and target.element may be null for it, so this branch
  // has to come before the dereference below.
  if (target.application != nullptr) {
    return atspi_bridge::copy_application_attribute(target.application->pid(), name, value);
  }
  return atspi_bridge::copy_attribute(*target.element, name, value);
}

AXError AXUIElementCopyActionNames(AXUIElementRef element, CFArrayRef* names) {
  Call call("AXUIElementCopyActionNames");
  Target target;
  if (const AXError code = begin(call, element, names != nullptr, &target)) {
    return code;
  }
  // An application element offers no actions, which is a successful empty array and not an error.
  // This agrees with AXUIElementPerformAction, which refuses every action on it.
  if (target.application != nullptr) {
    *names = reinterpret_cast<CFArrayRef>(macsim::cf::new_array(true));
    return kAXErrorSuccess;
  }
  return atspi_bridge::copy_action_names(*target.element, names);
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
  // No attribute of an application can be set, whatever its name: the answer is 0 with success,
  // while AXUIElementSetAttributeValue reports the attribute as unsupported.
  if (target.application != nullptr) {
    *settable = 0;
    return kAXErrorSuccess;
  }
  return atspi_bridge::attribute_settable(*target.element, name, settable);
}

AXError AXUIElementPerformAction(AXUIElementRef element, CFStringRef action) {
  Call call("AXUIElementPerformAction");
  std::string name;
  Target target;
  // There is no result pointer to test in this call, so the constant true takes the place of that
  // argument.
  if (const AXError code = begin_named(call, element, action, true, &name, &target)) {
    return code;
  }
  if (target.application != nullptr) {
    return kAXErrorActionUnsupported;
  }
  return atspi_bridge::perform_action(*target.element, name);
}

AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                     CFTypeRef value) {
  Call call("AXUIElementSetAttributeValue");
  // A released value is a fault of the program whatever else the call finds.
  const macsim::cf::Object* given =
      value != nullptr ? macsim::cf::checked(value, call.function()) : nullptr;
  std::string name;
  Target target;
  // A null value leaves given null, and that is passed on as a false argument check. The value
  // itself was examined earlier, so the check does not depend on whether the element or the name
  // is accepted.
  if (const AXError code =
          begin_named(call, element, attribute, given != nullptr, &name, &target)) {
    return code;
  }
  if (target.application != nullptr) {
    return kAXErrorAttributeUnsupported;
  }
  return atspi_bridge::set_attribute(*target.element, name, given);
}

AXError AXUIElementGetPid(AXUIElementRef element, pid_t* pid) {
  Call call("AXUIElementGetPid");
  Target target;
  if (const AXError code = begin(call, element, pid != nullptr, &target)) {
    return code;
  }
  // An application answers with the pid it was created with, without asking the bus. For any other
  // element the pid is looked up from the bus name in its reference.
  if (target.application != nullptr) {
    *pid = target.application->pid();
    return kAXErrorSuccess;
  }
  return atspi_bridge::Link::instance().pid_of(target.element->ref().bus, pid);
}

AXError _AXUIElementGetWindow(AXUIElementRef element, CGWindowID* identifier) {
  Call call("_AXUIElementGetWindow");
  Target target;
  if (const AXError code = begin(call, element, identifier != nullptr, &target)) {
    return code;
  }
  // An application element stands for no single window, so the call reports that there is no value
  // and leaves *identifier unwritten.
  if (target.application != nullptr) {
    return kAXErrorNoValue;
  }
  return atspi_bridge::window_number_of(*target.element, identifier);
}

// Both arguments are ignored: every state and event type gets the same figure, the time since the
// last input of any kind that seconds_since_last_input() reports.
CFTimeInterval CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID stateID,
                                                      CGEventType eventType) {
  (void)stateID;
  (void)eventType;
  Call call("CGEventSourceSecondsSinceLastEventType");
  return atspi_bridge::seconds_since_last_input();
}

}  // extern "C"
