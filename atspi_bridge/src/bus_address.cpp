/*
 * Finds the accessibility bus by trying its sources in turn and stopping at the first that settles
 * the matter. Text from the environment, the launcher or the X property goes through
 * local_socket_address() before it is used. The launcher step first needs a session bus, and opens
 * a connection to it just for one GetAddress call. Timeouts are gathered along the way, so a
 * caller can tell a slow desktop from one without a bus.
 */
#include "bus_address.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>

#include "connection.h"
#include "local_address.h"
#include "x_display.h"

namespace atspi_bridge {

namespace {

// The longest address taken from the X root window.
constexpr long kPropertyLimitBytes = 4096;

// A variable that is set but empty counts as unset, so the search moves on to the next source.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

// The session bus's address, from the environment (when it is set but not one local socket,
// there is no session bus) or the per-user socket; libdbus would otherwise start a bus of its own
// (autolaunch) when none is given.
std::optional<std::string> session_bus_address() {
  if (std::optional<std::string> address = environment("DBUS_SESSION_BUS_ADDRESS")) {
    return local_socket_address(*address);
  }
  if (std::optional<std::string> runtime = environment("XDG_RUNTIME_DIR")) {
    const std::string socket = *runtime + "/bus";
    struct stat status;
    // With XDG_RUNTIME_DIR=/run/user/1000 the candidate is /run/user/1000/bus. It is used only if
    // a socket exists there; a missing path or another kind of file means no session bus.
    if (::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
      return socket_path_address(socket);
    }
  }
  return std::nullopt;
}

// The launcher's answer on the session bus.
std::optional<std::string> from_bus_launcher(bool* timed_out) {
  const std::optional<std::string> session = session_bus_address();
  if (!session) {
    return std::nullopt;
  }
  // Peer::kBus makes open_connection() say Hello, which a bus requires before it passes on calls.
  // No pid is demanded of the peer.
  Opened opened = open_connection(*session, Peer::kBus, std::nullopt);
  *timed_out = opened.timed_out;
  if (!opened.connection) {
    return std::nullopt;
  }
  Message call(
      dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
  DBusError error;
  dbus_error_init(&error);
  Message reply(call ? dbus_connection_send_with_reply_and_block(opened.connection.get(),
                                                                 call.get(), kCallTimeoutMs, &error)
                     : nullptr);
  // libdbus reports a wait that ran out as NO_REPLY. Other errors, such as an unknown service,
  // leave the flag as it was.
  if (!reply && dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY)) {
    *timed_out = true;
  }
  const char* text = nullptr;
  std::optional<std::string> address;
  // text points into the reply, so the address is built while the reply is still held.
  if (reply &&
      dbus_message_get_args(reply.get(), &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) &&
      text != nullptr) {
    address = local_socket_address(text);
  }
  dbus_error_free(&error);
  return address;
}

std::optional<std::string> from_x_root_window(bool* timed_out) {
  std::optional<std::string> address = read_display<std::string>(
      [](Display* x) -> std::optional<std::string> {
        // True asks only for an existing atom, so a display that never had the property yields
        // None and gains no new atom.
        const Atom property = XInternAtom(x, "AT_SPI_BUS", True);
        if (property == None) {
          return std::nullopt;
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        std::optional<std::string> text;
        // The length is counted in 32-bit units: 4096 / 4 = 1024 units, or 4096 bytes. A longer
        // value leaves left above 0 and is refused whole, not cut short.
        if (XGetWindowProperty(x, DefaultRootWindow(x), property, 0, kPropertyLimitBytes / 4, False,
                               XA_STRING, &type, &format, &items, &left, &data) == Success &&
            type == XA_STRING && format == 8 && data != nullptr && items > 0 && left == 0) {
          text = std::string(reinterpret_cast<const char*>(data), items);
        }
        // Xlib can return a buffer even when the type or format was refused, so it is freed
        // outside that test.
        if (data != nullptr) {
          XFree(data);
        }
        return text;
      },
      timed_out);
  if (!address) {
    return std::nullopt;
  }
  return local_socket_address(*address);
}

}  // namespace

FoundBus find_accessibility_bus() {
  FoundBus found;
  // A set variable ends the search even when its address is refused; no other source is then
  // tried.
  if (std::optional<std::string> address = environment("AT_SPI_BUS_ADDRESS")) {
    found.address = local_socket_address(*address);  // the user's own setting, or none
    return found;
  }
  found.address = from_bus_launcher(&found.timed_out);
  if (found.address) {
    return found;
  }
  bool x_timed_out = false;
  found.address = from_x_root_window(&x_timed_out);
  // A launcher timeout stays reported after the X step, so timed_out can be true even when an
  // address was found.
  found.timed_out = found.timed_out || x_timed_out;
  return found;
}

}  // namespace atspi_bridge
