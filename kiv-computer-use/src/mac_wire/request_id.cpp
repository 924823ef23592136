/*
 * Tests the length first and then each byte against ASCII ranges, so a non-ASCII character fails
 * at its first byte.
 */
#include "request_id.h"

namespace kiv::mac_wire {

bool is_valid_request_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxRequestIdBytes) return false;
  for (const char c : id) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace kiv::mac_wire
