// AT-SPI's roles as the platform's AXRole strings, and the actions that count as AXPress.
#ifndef ATSPI_BRIDGE_ROLES_H
#define ATSPI_BRIDGE_ROLES_H

#include <cstdint>
#include <optional>
#include <string>

namespace atspi_bridge {

// The AXRole of an AT-SPI role: the table's entry, or for a role without one a stable AX-style
// name made of AT-SPI's own role name ("drawing area" → "AXDrawingArea"); a role newer than the
// constants header is "AXUnknown". None for ATSPI_ROLE_INVALID, which an object reports
// once it has gone.
std::optional<std::string> ax_role(std::uint32_t atspi_role);

// AT-SPI's own name of a role ("push button"), or null for a role newer than the constants header.
const char* role_name(std::uint32_t atspi_role);

// True for the (non-localized) AT-SPI action names that do what a press does on macOS, in any
// case: "click", "press", "activate"; Chromium's "jump" (a link), "check" and "uncheck" (a check
// box or radio button), "open" (a pop-up) and "select" (an option); "toggle" (GTK 4's switches;
// Qt's check boxes and toggle buttons, and its item views' cells, which it selects). Not
// Chromium's "doDefault", which every element of a page offers.
bool is_press_action(const std::string& name);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_ROLES_H
