// Handles: random version-4 UUIDs in their 36-character lowercase text form.
#ifndef KIV_MAC_NATIVE_HANDLE_H
#define KIV_MAC_NATIVE_HANDLE_H

#include <array>
#include <cstdint>
#include <string>

namespace kiv::mac_native {

// The text form of 16 bytes with the version (4) and variant (10) bits set.
std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes);

// A new handle from the operating system's cryptographic random source. Aborts the process when
// the source fails, as for lack of memory.
std::string new_handle();

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_HANDLE_H
