/*
 * Sorts bytes by their high bits alone, so é (C3 A9) counts 1 and an emoji starting with F0 counts
 * 2.
 */
#include "mac_native/utf16_length.h"

#include <cstdint>

namespace kiv::mac_native {

std::size_t utf16_length_capped(std::string_view utf8, std::size_t cap) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte & 0xC0) == 0x80) continue;
    units += (byte & 0xF8) == 0xF0 ? 2 : 1;
    if (units > cap) break;
  }
  return units;
}

}  // namespace kiv::mac_native
