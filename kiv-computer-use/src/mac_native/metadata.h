// Metadata: one observation of an element, and `metadata`, which reads it from the accessibility
// API. The order of the reads is fixed: it sets the cost of every snapshot in accessibility calls.
#ifndef KIV_MAC_NATIVE_METADATA_H
#define KIV_MAC_NATIVE_METADATA_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ax/attribute_reads.h"
#include "ax/ax_api.h"
#include "mac_native/reading.h"
#include "mac_wire/request.h"

namespace kiv::mac_native {

// Bounds in screen points; always finite, all four 0 when unavailable.
struct Bounds {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
};

struct Metadata {
  std::string role;                  // AXRole, 1 to 64 UTF-16 code units, read whole
  std::optional<std::string> name;   // first non-blank of AXTitle, AXDescription, AXIdentifier
  std::optional<std::string> value;  // AXValue when it is a string, at most 1024 code units
  Bounds bounds;
  bool enabled = false;    // AXEnabled is the boolean true
  bool pressable = false;  // offers AXPress, enabled and name read whole
  // Settable string attributes, a subset of AXValue, AXSelectedText in that order.
  std::vector<mac_wire::StringAttribute> settable;
  bool name_complete = true;  // the name was read whole and was valid UTF-16; true without name
};

// Upper bounds of the texts read, in UTF-16 code units.
inline constexpr CFIndex kRoleLimit = 64;
inline constexpr CFIndex kNameLimit = 512;
inline constexpr CFIndex kValueLimit = 1024;

// The element's metadata; none when it does not belong to (pid, window) or has no usable role.
// Borrows `element`. Reads one attribute at a time.
std::optional<Metadata> metadata(AXUIElementRef element, std::int32_t pid, std::uint32_t window);

// The same by the request's read path.
std::optional<Metadata> metadata(AXUIElementRef element, Reading& reading);

// The metadata of an element whose membership its `reads` have just shown (belongs), from the
// same reads: the batched path tests membership once per element and observation.
std::optional<Metadata> metadata_of_member(platform_macos::ax::AttributeReads& reads);

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_METADATA_H
