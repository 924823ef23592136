// The one kind of D-Bus address the bridge connects to: a single local socket, "unix:path=<file>"
// or "unix:abstract=<name>" (with the "guid" that buses print beside it). libdbus tries every
// ";"-separated entry of an address in turn, and some entries run a command (unixexec:), reach
// the network (tcp:, nonce-tcp:) or start a bus (autolaunch:); so every address, whatever its
// source, passes here before anything connects to it.
#ifndef ATSPI_BRIDGE_LOCAL_ADDRESS_H
#define ATSPI_BRIDGE_LOCAL_ADDRESS_H

#include <optional>
#include <string>

namespace atspi_bridge {

// The address rebuilt from its parsed parts, when it is one unix entry with exactly one of
// "path" and "abstract", non-empty, and at most a "guid" besides; none for anything else.
std::optional<std::string> local_socket_address(const std::string& address);

// The address of the socket file at `path`, escaped as an address value.
std::optional<std::string> socket_path_address(const std::string& path);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_LOCAL_ADDRESS_H
