// The membership test: does an element belong to the bound process and window.
#ifndef KIV_MAC_NATIVE_BELONGS_H
#define KIV_MAC_NATIVE_BELONGS_H

#include <cstdint>

#include "ax/ax_api.h"

namespace kiv::mac_native {

// `element` may be null; it is borrowed. Checks the process id, then the element's own window id,
// then the window id of its AXWindow attribute.
bool belongs(AXUIElementRef element, std::int32_t pid, std::uint32_t window);

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_BELONGS_H
