// Reading one attribute of an element: the raw value, or a string up to a bound.
#ifndef KIV_MAC_NATIVE_ATTRIBUTE_H
#define KIV_MAC_NATIVE_ATTRIBUTE_H

#include <optional>
#include <string>
#include <string_view>

#include "ax/cf_ref.h"

namespace kiv::mac_native {

// The attribute's value, owned by the caller; empty when the call fails or gives no value.
// Borrows `element`.
platform_macos::ax::CFRef<CFTypeRef> attribute(AXUIElementRef element, std::string_view name);

struct BoundedString {
  std::optional<std::string> text;  // none when absent or not a string
  bool complete = true;             // read whole and valid UTF-16 (true when absent)
};

// A string attribute read up to `limit` UTF-16 code units; only those units are copied.
BoundedString bounded_string(AXUIElementRef element, std::string_view name, CFIndex limit);

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_ATTRIBUTE_H
