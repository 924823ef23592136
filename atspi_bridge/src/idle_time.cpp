#include "idle_time.h"

#include <X11/extensions/scrnsaver.h>

#include <cmath>

#include "x_display.h"

namespace atspi_bridge {

double seconds_since_last_input() {
  XDisplay display;
  if (!display.open()) {
    return std::nan("");
  }
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(display.get(), &event_base, &error_base)) {
    return std::nan("");
  }
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) {
    return std::nan("");
  }
  double seconds = std::nan("");
  if (XScreenSaverQueryInfo(display.get(), DefaultRootWindow(display.get()), info)) {
    seconds = static_cast<double>(info->idle) / 1000.0;
  }
  XFree(info);
  return seconds;
}

}  // namespace atspi_bridge
