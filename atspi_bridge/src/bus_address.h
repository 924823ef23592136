// Where the accessibility bus listens, found as AT-SPI clients find it: AT_SPI_BUS_ADDRESS, then
// the bus launcher on the session bus (org.a11y.Bus), then the AT_SPI_BUS property of the X
// display's root window. Never starts a session bus of its own.
#ifndef ATSPI_BRIDGE_BUS_ADDRESS_H
#define ATSPI_BRIDGE_BUS_ADDRESS_H

#include <optional>
#include <string>

namespace atspi_bridge {

std::optional<std::string> accessibility_bus_address();

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_BUS_ADDRESS_H
