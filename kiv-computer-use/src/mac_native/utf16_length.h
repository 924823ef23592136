// The length of UTF-8 text in UTF-16 code units, counted in one pass over its bytes.
#ifndef KIV_MAC_NATIVE_UTF16_LENGTH_H
#define KIV_MAC_NATIVE_UTF16_LENGTH_H

#include <cstddef>
#include <string_view>

namespace kiv::mac_native {

// Counts 2 for each lead byte of a four-byte sequence, 1 for every other lead byte and 0 for
// continuation bytes; `utf8` must be valid UTF-8. Stops once the count exceeds `cap`, so the
// result is exact up to `cap` and some value above `cap` beyond it.
std::size_t utf16_length_capped(std::string_view utf8, std::size_t cap);

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_UTF16_LENGTH_H
