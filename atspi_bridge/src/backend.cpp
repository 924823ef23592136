// The live desktop as the backend beneath the accessibility entry points: each AXUIElement call
// answers from AT-SPI, through the accessibility bus, with the platform's AXError codes.
#include "macsim/cf/backend.h"
#include "attributes.h"
#include "element.h"
#include "idle_time.h"
#include "macsim/cf/object.h"
#include "macsim/macsim.h"
#include "request_context.h"

namespace atspi_bridge {

namespace {

// The element calls are made only on identities that reach() found to be the bridge's elements.
Element& own(macsim::cf::ElementIdentity& identity) { return static_cast<Element&>(identity); }

// Needs no preparation (the bus is connected at the first call that needs it) and waits no latency
// of its own: its round trips are real. Permission and an element that has gone are found by the
// calls to the bus themselves.
class AtspiBackend : public macsim::cf::Backend {
 public:
  void prepare() override {}
  std::uint64_t call_latency_us() const override { return 0; }

  void begin_request() override { RequestContext::current().begin(); }
  void end_request() override { RequestContext::current().end(); }

  bool trusted() override { return Link::instance().bus_answers(); }
  double seconds_since_last_input() override { return atspi_bridge::seconds_since_last_input(); }

  AXError reach(macsim::cf::ElementIdentity& identity) override {
    if (dynamic_cast<Element*>(&identity) == nullptr &&
        dynamic_cast<macsim::cf::ApplicationIdentity*>(&identity) == nullptr) {
      return kAXErrorInvalidUIElement;
    }
    return kAXErrorSuccess;
  }

  AXError copy_application_attribute(pid_t pid, const std::string& name,
                                     CFTypeRef* value) override {
    return atspi_bridge::copy_application_attribute(pid, name, value);
  }
  AXError copy_attribute(macsim::cf::ElementIdentity& identity, const std::string& name,
                         CFTypeRef* value) override {
    return atspi_bridge::copy_attribute(own(identity), name, value);
  }
  AXError copy_action_names(macsim::cf::ElementIdentity& identity, CFArrayRef* names) override {
    return atspi_bridge::copy_action_names(own(identity), names);
  }
  AXError attribute_settable(macsim::cf::ElementIdentity& identity, const std::string& name,
                             Boolean* settable) override {
    return atspi_bridge::attribute_settable(own(identity), name, settable);
  }
  AXError perform_action(macsim::cf::ElementIdentity& identity,
                         const std::string& action) override {
    return atspi_bridge::perform_action(own(identity), action);
  }
  AXError set_attribute(macsim::cf::ElementIdentity& identity, const std::string& name,
                        const macsim::cf::Object& value) override {
    return atspi_bridge::set_attribute(own(identity), name, &value);
  }
  AXError pid(macsim::cf::ElementIdentity& identity, pid_t* out) override {
    return Link::instance().pid_of(own(identity).ref().bus, out);
  }
  AXError window(macsim::cf::ElementIdentity& identity, CGWindowID* out) override {
    return atspi_bridge::window_number_of(own(identity), out);
  }
};

// Registered as the program starts, and never destroyed. The library is linked whole, so this
// file is in every program that links the bridge.
[[maybe_unused]] const bool registered = (macsim::cf::register_backend(new AtspiBackend()), true);

}  // namespace

}  // namespace atspi_bridge
