/*
 * Turns 16 random bytes into a handle by fixing the version and variant bits, then writing
 * hexadecimal digits with hyphens.
 */
#include "mac_native/handle.h"

#include <sys/random.h>

#include <cstdlib>

namespace kiv::mac_native {

std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes) {
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  // Keeps the low six bits: 0xff becomes 0xbf and 0x08 becomes 0x88.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Gives digit groups of 8, 4, 4, 4 and 12.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

std::string new_handle() {
  std::array<std::uint8_t, 16> bytes{};
  if (getentropy(bytes.data(), bytes.size()) != 0) {
    std::abort();
  }
  return uuid_v4_text(bytes);
}

}  // namespace kiv::mac_native
