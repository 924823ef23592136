/*
 * Copies one attribute through the element's reads and turns it into bounded text; a value of
 * another type gives the same result as an absent one.
 */
#include "mac_native/attribute.h"

#include <utility>

#include "ax/bindings.h"
#include "ax/cf_string.h"

namespace kiv::mac_native {

namespace ax = platform_macos::ax;

BoundedString bounded_string(ax::AttributeReads& reads, std::string_view name, CFIndex limit) {
  ax::CFRef<CFTypeRef> value = reads.copy(name);
  // The cast below relies on this type check.
  if (!ax::has_type(value.get(), CFStringGetTypeID())) return BoundedString{};
  ax::BoundedText bounded = ax::read_cf_string(static_cast<CFStringRef>(value.get()), limit);
  return BoundedString{std::move(bounded.text), bounded.complete};
}

}  // namespace kiv::mac_native
