#include "bus_address.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>

#include "dbus_link.h"
#include "x_display.h"

namespace atspi_bridge {

namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

// The session bus's address, from the environment or the per-user socket; libdbus would otherwise
// start a bus of its own (autolaunch) when none is given.
std::optional<std::string> session_bus_address() {
  if (std::optional<std::string> address = environment("DBUS_SESSION_BUS_ADDRESS")) {
    return address;
  }
  if (std::optional<std::string> runtime = environment("XDG_RUNTIME_DIR")) {
    const std::string socket = *runtime + "/bus";
    struct stat status;
    if (::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
      return "unix:path=" + socket;
    }
  }
  return std::nullopt;
}

std::optional<std::string> from_bus_launcher() {
  const std::optional<std::string> session = session_bus_address();
  if (!session) {
    return std::nullopt;
  }
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(session->c_str(), &error);
  if (connection == nullptr) {
    dbus_error_free(&error);
    return std::nullopt;
  }
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  std::optional<std::string> address;
  if (dbus_bus_register(connection, &error)) {
    Message call(dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                              "GetAddress"));
    Message reply(call ? dbus_connection_send_with_reply_and_block(connection, call.get(),
                                                                   kCallTimeoutMs, &error)
                       : nullptr);
    const char* text = nullptr;
    if (reply &&
        dbus_message_get_args(reply.get(), &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) &&
        text != nullptr && *text != '\0') {
      address = std::string(text);
    }
  }
  dbus_error_free(&error);
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
  return address;
}

std::optional<std::string> from_x_root_window() {
  XDisplay display;
  if (!display.open()) {
    return std::nullopt;
  }
  Display* x = display.get();
  const Atom property = XInternAtom(x, "AT_SPI_BUS", True);
  if (property == None) {
    return std::nullopt;
  }
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  std::optional<std::string> address;
  if (XGetWindowProperty(x, DefaultRootWindow(x), property, 0, 4096, False, XA_STRING, &type,
                         &format, &items, &left, &data) == Success &&
      type == XA_STRING && format == 8 && data != nullptr && items > 0) {
    address = std::string(reinterpret_cast<const char*>(data), items);
  }
  if (data != nullptr) {
    XFree(data);
  }
  return address;
}

// What the session or another X client tells is taken only when it names a local socket: the
// accessibility bus is always one, and nothing else may send the bridge's calls elsewhere.
std::optional<std::string> local_only(std::optional<std::string> address) {
  if (address && address->compare(0, 5, "unix:") != 0) {
    return std::nullopt;
  }
  return address;
}

}  // namespace

std::optional<std::string> accessibility_bus_address() {
  if (std::optional<std::string> address = environment("AT_SPI_BUS_ADDRESS")) {
    return address;  // the user's own setting
  }
  if (std::optional<std::string> address = local_only(from_bus_launcher())) {
    return address;
  }
  return local_only(from_x_root_window());
}

}  // namespace atspi_bridge
