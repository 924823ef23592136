// The seconds since the user's last input, from the X server's screen-saver extension; not a
// number when there is no X server (a Wayland session without Xwayland) or it lacks the extension.
#ifndef ATSPI_BRIDGE_IDLE_TIME_H
#define ATSPI_BRIDGE_IDLE_TIME_H

namespace atspi_bridge {

double seconds_since_last_input();

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_IDLE_TIME_H
