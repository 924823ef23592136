// The accessibility attributes of the bridge's elements, read from AT-SPI at every call (the
// mapping table is in the bridge's README).
#ifndef ATSPI_BRIDGE_ATTRIBUTES_H
#define ATSPI_BRIDGE_ATTRIBUTES_H

#include <sys/types.h>

#include <string>

#include "element.h"
#include "macsim/macsim.h"

namespace atspi_bridge {

// Success: `*value` is a new object, +1 for the program.
AXError copy_attribute(Element& element, const std::string& name, CFTypeRef* value);
// The attributes of the application element for `pid`.
AXError copy_application_attribute(pid_t pid, const std::string& name, CFTypeRef* value);

AXError attribute_settable(Element& element, const std::string& name, Boolean* settable);
AXError set_attribute(Element& element, const std::string& name, const macsim::cf::Object* value);

// ["AXPress"] when one of the object's actions presses, else empty.
AXError copy_action_names(Element& element, CFArrayRef* names);
AXError perform_action(Element& element, const std::string& action);

AXError window_number_of(Element& element, CGWindowID* number);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_ATTRIBUTES_H
