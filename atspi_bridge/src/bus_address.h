// Where the accessibility bus listens, found as AT-SPI clients find it: AT_SPI_BUS_ADDRESS, then
// the bus launcher on the session bus (org.a11y.Bus), then the AT_SPI_BUS property of the X
// display's root window (which any X client may set: it is read only when the session names no
// bus). Every address, the session bus's own too, passes local_socket_address(); one that does
// not is no bus at all. Never starts a session bus of its own.
#ifndef ATSPI_BRIDGE_BUS_ADDRESS_H
#define ATSPI_BRIDGE_BUS_ADDRESS_H

#include <optional>
#include <string>

namespace atspi_bridge {

struct FoundBus {
  std::optional<std::string> address;
  bool timed_out = false;  // a step on the way did not answer in time
};

FoundBus find_accessibility_bus();

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_BUS_ADDRESS_H
