// The start that every AXUIElement call shares, whichever backend answers it: the round trip's
// wait, then the argument checks in the platform's order. After it, the backend checks trust
// (kAXErrorAPIDisabled) and then the element that the identity stands for (its `reach`, which
// ElementCallStart runs after the shared checks).
#ifndef MACSIM_CF_ELEMENT_CALL_H
#define MACSIM_CF_ELEMENT_CALL_H

#include <string>

#include "macsim/cf/call.h"
#include "macsim/cf/object.h"
#include "macsim/macsim.h"

namespace macsim::cf {

// `arguments_given` is false when a pointer argument that the call needs is NULL. A NULL element,
// or an object that is not an element reference, is an illegal argument; a released one aborts.
// Success: `*element` is what the reference stands for.
AXError begin_element_call(const Call& call, AXUIElementRef ref, bool arguments_given,
                           ElementIdentity** element);

// The same for the calls that take an attribute or action name: the name is read as UTF-8 into
// `name` and counted as "function:name" first; a NULL name, or one that is not a string, is an
// illegal argument.
AXError begin_named_element_call(Call& call, AXUIElementRef ref, CFStringRef name_string,
                                 bool arguments_given, std::string* name,
                                 ElementIdentity** element);

// What one backend's AXUIElement call works on once it may go ahead: one of its elements, or an
// application.
template <typename Element, typename Application>
struct Reached {
  Element* element = nullptr;
  const Application* application = nullptr;
};

// The start of every AXUIElement call of one backend: the shared checks above, then the backend's
// `reach`, which checks trust and then the element, and gives what the call works on. A backend
// names it once (`using Start = ElementCallStart<Target, reach>;`) and starts each entry point with
// Start::begin, or Start::begin_named for the calls that take an attribute or action name.
template <typename Target, AXError (*reach)(ElementIdentity* identity, Target* target)>
struct ElementCallStart {
  static AXError begin(const Call& call, AXUIElementRef ref, bool arguments_given,
                       Target* target) {
    ElementIdentity* identity = nullptr;
    if (const AXError code = begin_element_call(call, ref, arguments_given, &identity)) {
      return code;
    }
    return reach(identity, target);
  }

  static AXError begin_named(Call& call, AXUIElementRef ref, CFStringRef name_string,
                             bool arguments_given, std::string* name, Target* target) {
    ElementIdentity* identity = nullptr;
    if (const AXError code = begin_named_element_call(call, ref, name_string, arguments_given,
                                                      name, &identity)) {
      return code;
    }
    return reach(identity, target);
  }
};

}  // namespace macsim::cf

#endif  // MACSIM_CF_ELEMENT_CALL_H
