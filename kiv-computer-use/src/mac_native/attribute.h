// Reading a string attribute of an element up to a bound.
#ifndef KIV_MAC_NATIVE_ATTRIBUTE_H
#define KIV_MAC_NATIVE_ATTRIBUTE_H

#include <optional>
#include <string>
#include <string_view>

#include "ax/attribute_reads.h"

namespace kiv::mac_native {

struct BoundedString {
  std::optional<std::string> text;  // none when absent or not a string
  bool complete = true;             // read whole and valid UTF-16 (true when absent)
};

// A string attribute read up to `limit` UTF-16 code units; only those units are copied.
BoundedString bounded_string(platform_macos::ax::AttributeReads& reads, std::string_view name,
                             CFIndex limit);

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_ATTRIBUTE_H
