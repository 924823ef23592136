#include "mac_native/attribute.h"

#include <utility>

#include "ax/bindings.h"
#include "ax/cf_string.h"

namespace kiv::mac_native {

using platform_macos::ax::CFRef;

CFRef<CFTypeRef> attribute(AXUIElementRef element, std::string_view name) {
  return platform_macos::ax::copy_attribute(element, name);
}

BoundedString bounded_string(AXUIElementRef element, std::string_view name, CFIndex limit) {
  CFRef<CFTypeRef> value = attribute(element, name);
  if (!value || CFGetTypeID(value.get()) != CFStringGetTypeID()) {
    return BoundedString{};
  }
  platform_macos::ax::BoundedText bounded =
      platform_macos::ax::read_cf_string(static_cast<CFStringRef>(value.get()), limit);
  return BoundedString{std::move(bounded.text), bounded.complete};
}

}  // namespace kiv::mac_native
