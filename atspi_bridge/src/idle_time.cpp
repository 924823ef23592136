/*
 * Queries the X screen-saver extension in a callback that read_display runs with a display, and
 * turns an empty result into NaN.
 */
#include "idle_time.h"

#include <X11/extensions/scrnsaver.h>

#include <cmath>

#include "x_display.h"

namespace atspi_bridge {

double seconds_since_last_input() {
  const std::optional<double> seconds =
      read_display<double>([](Display* display) -> std::optional<double> {
        int event_base = 0;
        int error_base = 0;
        if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) {
          return std::nullopt;
        }
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (info == nullptr) {
          return std::nullopt;
        }
        std::optional<double> idle;
        if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
          // The server counts milliseconds: 2500 becomes 2.5 seconds.
          idle = static_cast<double>(info->idle) / 1000.0;
        }
        XFree(info);
        return idle;
      });
  // NaN fails every ordered comparison, so callers need std::isnan to notice it.
  return seconds ? *seconds : std::nan("");
}

}  // namespace atspi_bridge
