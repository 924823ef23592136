// The membership test: does an element belong to the bound process and window.
#ifndef KIV_MAC_NATIVE_BELONGS_H
#define KIV_MAC_NATIVE_BELONGS_H

#include <cstdint>

#include "ax/attribute_reads.h"
#include "ax/ax_api.h"
#include "mac_native/reading.h"

namespace kiv::mac_native {

// `element` may be null; it is borrowed. Checks the process id, then the element's own window id,
// then the window id of its AXWindow attribute. Reads one attribute at a time.
bool belongs(AXUIElementRef element, std::int32_t pid, std::uint32_t window);

// The same test with the element's reads for this observation, which metadata then goes on with;
// an AXWindow that the request already found to be the bound window is not asked for its id again.
bool belongs(platform_macos::ax::AttributeReads& reads, Reading& reading);

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_BELONGS_H
