/*
 * Takes the number out of the path where it can, and otherwise hashes the whole path, prefix
 * included.
 */
#include "window_number.h"

namespace atspi_bridge {

namespace {

constexpr char kNumberedPrefix[] = "/org/a11y/atspi/accessible/";

bool plain_number(const std::string& digits, std::uint32_t* out) {
  // Refusing a leading zero keeps "07" from sharing 7 with "7"; ten digits cannot overflow the
  // 64-bit value.
  if (digits.empty() || digits.size() > 10 || digits[0] == '0') {
    return false;
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Ten digits can still pass 32 bits: 4294967296 is refused, so its path is hashed.
  if (value > 0xffffffffu) {
    return false;
  }
  *out = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

std::uint32_t window_number(const std::string& path) {
  const std::string prefix = kNumberedPrefix;
  std::uint32_t number = 0;
  if (path.compare(0, prefix.size(), prefix) == 0 &&
      plain_number(path.substr(prefix.size()), &number)) {
    return number;
  }
  std::uint32_t hash = 2166136261u;
  // Unsigned, so that a byte above 0x7f is not sign-extended into the hash's upper bits.
  for (unsigned char c : path) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash != 0 ? hash : 1;
}

}  // namespace atspi_bridge
