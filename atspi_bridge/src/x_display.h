// A connection to the X server named by DISPLAY, open for one use and closed after it. Xlib's
// default handlers end the process on a protocol or I/O error; the bridge's own ones report and go
// on, so a vanished X server costs a value, never the process.
#ifndef ATSPI_BRIDGE_X_DISPLAY_H
#define ATSPI_BRIDGE_X_DISPLAY_H

#include <X11/Xlib.h>

namespace atspi_bridge {

class XDisplay {
 public:
  XDisplay() = default;
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  ~XDisplay();

  // False when DISPLAY is unset or names no server that answers.
  bool open();
  Display* get() const { return display_; }

 private:
  Display* display_ = nullptr;
};

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_X_DISPLAY_H
