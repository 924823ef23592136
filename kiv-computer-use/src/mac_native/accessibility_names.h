// Where a request's words become accessibility names: the wire carries a press and the string
// attributes by names of its own ("AXPress", "AXValue", "AXSelectedText"), and this is the one
// place where the session turns them into the names that the accessibility API is asked for.
#ifndef KIV_MAC_NATIVE_ACCESSIBILITY_NAMES_H
#define KIV_MAC_NATIVE_ACCESSIBILITY_NAMES_H

#include <string_view>

#include "ax/ax_names.h"
#include "mac_wire/request.h"

namespace kiv::mac_native {

inline std::string_view accessibility_name(mac_wire::Press) {
  return platform_macos::ax::kPressAction;
}

inline std::string_view accessibility_name(mac_wire::StringAttribute attribute) {
  return attribute == mac_wire::StringAttribute::kValue
             ? platform_macos::ax::kValueAttribute
             : platform_macos::ax::kSelectedTextAttribute;
}

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_ACCESSIBILITY_NAMES_H
