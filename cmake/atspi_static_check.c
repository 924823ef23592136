/* Links what the AT-SPI bridge takes from libdbus, Xlib and the X screen-saver library, for the
   configure-time check of their static archives (KivAtspiPlatform.cmake); never run. */
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <dbus/dbus.h>

int main(int argc, char** argv) {
  (void)argv;
  if (argc > 1) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    Display* display = XOpenDisplay(0);
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    return bus != 0 && display != 0 && info != 0;
  }
  return 0;
}
