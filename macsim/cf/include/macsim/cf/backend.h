// What a backend answers beneath the platform's accessibility and event-source entry points. The
// entry points are defined once, here in the Core Foundation part (src/ax_api.cpp), for every
// backend: each takes the lock and counts the call, waits the latency, checks its arguments in the
// platform's order and reads the attribute or action name, and answers what the platform answers
// for an application element; then it asks the program's backend, through the functions below,
// for what only the backend knows.
#ifndef MACSIM_CF_BACKEND_H
#define MACSIM_CF_BACKEND_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "macsim/cf/object.h"
#include "macsim/macsim.h"

namespace macsim::cf {

class Backend {
 public:
  virtual ~Backend() = default;

  // Called under the lock at every platform call, before the call is counted: brings up what the
  // backend serves the first time (the file desktop reads its file then, so that a program that
  // never calls the platform never fails on a bad file).
  virtual void prepare() = 0;
  // Microseconds that every call reaching the target application waits before it answers.
  virtual std::uint64_t call_latency_us() const = 0;

  // What AXIsProcessTrusted answers.
  virtual bool trusted() = 0;
  // What CGEventSourceSecondsSinceLastEventType answers: the seconds since the user's last input.
  virtual double seconds_since_last_input() = 0;

  // Whether an AXUIElement call may go ahead on `element`, once its arguments passed the shared
  // checks: the backend's own checks in its own order (permission, an application that is not
  // there, an element that has gone), as the AXError the call then returns. `element` is an
  // ApplicationIdentity or one of the backend's own identities.
  virtual AXError reach(ElementIdentity& element) = 0;

  // The attribute `name` of the application element for `pid`, once reach() let the call go
  // ahead. The application's other answers are the platform's, the same for every backend: no
  // actions, nothing settable, its pid, no window number.
  virtual AXError copy_application_attribute(pid_t pid, const std::string& name,
                                             CFTypeRef* value) = 0;

  // The calls on one of the backend's own elements, once reach() let them go ahead; never called
  // with an ApplicationIdentity. Out-pointers are never NULL; Copy results carry one retain for
  // the program.
  virtual AXError copy_attribute(ElementIdentity& element, const std::string& name,
                                 CFTypeRef* value) = 0;
  // The attributes `names` of one element in one round trip
  // (AXUIElementCopyMultipleAttributeValues): in `*values` an array of one slot per name, each the
  // value that copy_attribute gives for it or, where that fails, an AXValue of the error type
  // holding its AXError; with `stop_on_error` the first slot that fails ends the call with its
  // error instead, and no array. An error of the whole call (the element answers nothing) is
  // returned with no array. The default asks reach() and copy_attribute slot by slot, in order, so
  // that every backend answers the call; a backend whose target can read several attributes at once
  // overrides it.
  virtual AXError copy_multiple_attributes(ElementIdentity& element,
                                           const std::vector<std::string>& names,
                                           bool stop_on_error, CFArrayRef* values);
  virtual AXError copy_action_names(ElementIdentity& element, CFArrayRef* names) = 0;
  virtual AXError attribute_settable(ElementIdentity& element, const std::string& name,
                                     Boolean* settable) = 0;
  virtual AXError perform_action(ElementIdentity& element, const std::string& action) = 0;
  // `value` is a live object of the program's, which the backend keeps no retain on.
  virtual AXError set_attribute(ElementIdentity& element, const std::string& name,
                                const Object& value) = 0;
  virtual AXError pid(ElementIdentity& element, pid_t* out) = 0;
  virtual AXError window(ElementIdentity& element, CGWindowID* out) = 0;

  // Where one request of the program begins and ends (AXRequestBegin, AXRequestEnd): a backend
  // may bound the work of a request and forget at its end what it learned during it.
  virtual void begin_request() {}
  virtual void end_request() {}
};

// The answer of AXUIElementCopyMultipleAttributeValues made slot by slot, each slot from
// `copy_one(name, &value)` (an AXError, and a value with one retain for the program on success),
// as Backend::copy_multiple_attributes describes it. What the default answer is made of, and what
// an override can fall back on for the names it cannot read together.
AXError copy_slot_by_slot(const std::vector<std::string>& names, bool stop_on_error,
                          const std::function<AXError(const std::string&, CFTypeRef*)>& copy_one,
                          CFArrayRef* values);

// The program's backend, defined once by each backend's library (the file desktop's, the AT-SPI
// bridge's): a program gets the backend whose library it links, and links one. The object lives as
// long as the process, since the program may call the platform from very late destructors.
Backend& backend();

}  // namespace macsim::cf

#endif  // MACSIM_CF_BACKEND_H
