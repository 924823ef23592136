#include "x_display.h"

#include <cstdlib>

namespace atspi_bridge {

namespace {

int ignore_error(Display*, XErrorEvent*) { return 0; }
int ignore_io_error(Display*) { return 0; }
// Called by Xlib in place of exit() after an I/O error: the display is then dead, and is left
// unclosed rather than the process ended.
void keep_running(Display*, void*) {}

void install_handlers() {
  static const bool installed = [] {
    XSetErrorHandler(ignore_error);
    XSetIOErrorHandler(ignore_io_error);
    return true;
  }();
  (void)installed;
}

}  // namespace

bool XDisplay::open() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    return false;
  }
  install_handlers();
  display_ = XOpenDisplay(name);
  if (display_ != nullptr) {
    XSetIOErrorExitHandler(display_, keep_running, nullptr);
  }
  return display_ != nullptr;
}

XDisplay::~XDisplay() {
  if (display_ != nullptr) {
    XCloseDisplay(display_);
  }
}

}  // namespace atspi_bridge
