// The rule for request ids: 1 to 64 bytes of "A"-"Z", "a"-"z", "0"-"9", "-" and "_".
#ifndef KIV_MAC_WIRE_REQUEST_ID_H
#define KIV_MAC_WIRE_REQUEST_ID_H

#include <cstddef>
#include <string_view>

namespace kiv::mac_wire {

inline constexpr std::size_t kMaxRequestIdBytes = 64;

bool is_valid_request_id(std::string_view id);

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_REQUEST_ID_H
