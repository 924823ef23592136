// Holders for libdbus's references: a message is unreferenced, a private connection closed and
// unreferenced, exactly once, when its holder goes.
#ifndef ATSPI_BRIDGE_DBUS_HOLDERS_H
#define ATSPI_BRIDGE_DBUS_HOLDERS_H

#include <dbus/dbus.h>

#include <memory>

namespace atspi_bridge {

struct MessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

struct ConnectionClose {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_DBUS_HOLDERS_H
