#include "dbus_link.h"

#include <sys/socket.h>

#include <cstring>

#include "bus_address.h"
#include "macsim/cf/call.h"

namespace atspi_bridge {

namespace {

constexpr char kBusDaemon[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";

void close_connection(DBusConnection* connection) {
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
}

// Drops whatever arrived unasked. The bridge installs no handler, so only signals can queue up;
// left alone they would pile up for the life of the process.
void drop_unasked(DBusConnection* connection) {
  while (DBusMessage* message = dbus_connection_pop_message(connection)) {
    dbus_message_unref(message);
  }
}

}  // namespace

AXError error_for_dbus_error(const char* name) {
  struct Entry {
    const char* name;
    AXError code;
  };
  static const Entry table[] = {
      // The object, or its whole application, has gone.
      {DBUS_ERROR_UNKNOWN_OBJECT, kAXErrorInvalidUIElement},
      {DBUS_ERROR_SERVICE_UNKNOWN, kAXErrorInvalidUIElement},
      {DBUS_ERROR_NAME_HAS_NO_OWNER, kAXErrorInvalidUIElement},
      {DBUS_ERROR_DISCONNECTED, kAXErrorInvalidUIElement},
      // The object is there but does not offer what was asked.
      {DBUS_ERROR_UNKNOWN_METHOD, kAXErrorAttributeUnsupported},
      {DBUS_ERROR_UNKNOWN_INTERFACE, kAXErrorAttributeUnsupported},
      {DBUS_ERROR_UNKNOWN_PROPERTY, kAXErrorAttributeUnsupported},
      {DBUS_ERROR_PROPERTY_READ_ONLY, kAXErrorAttributeUnsupported},
      {DBUS_ERROR_INVALID_ARGS, kAXErrorAttributeUnsupported},
      {DBUS_ERROR_FAILED, kAXErrorAttributeUnsupported},  // a toolkit's "Get failed"
      // No answer in time.
      {DBUS_ERROR_NO_REPLY, kAXErrorCannotComplete},
      {DBUS_ERROR_TIMEOUT, kAXErrorCannotComplete},
      {DBUS_ERROR_TIMED_OUT, kAXErrorCannotComplete},
      {DBUS_ERROR_ACCESS_DENIED, kAXErrorAPIDisabled},
  };
  if (name != nullptr) {
    for (const Entry& entry : table) {
      if (std::strcmp(entry.name, name) == 0) {
        return entry.code;
      }
    }
  }
  return kAXErrorCannotComplete;
}

Link& Link::instance() {
  static Link* link = new Link();  // lives as long as the process; its connections too
  return *link;
}

DBusConnection* Link::bus() {
  if (bus_ != nullptr && !dbus_connection_get_is_connected(bus_)) {
    close_connection(bus_);
    bus_ = nullptr;
    // A new bus knows none of the old names: every direct connection and pid is of the past.
    for (auto& entry : direct_) {
      if (entry.second != nullptr) close_connection(entry.second);
    }
    direct_.clear();
    pids_.clear();
  }
  if (bus_ != nullptr) {
    return bus_;
  }
  const std::optional<std::string> address = accessibility_bus_address();
  if (!address) {
    return nullptr;
  }
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address->c_str(), &error);
  if (connection != nullptr) {
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    if (!dbus_bus_register(connection, &error)) {
      close_connection(connection);
      connection = nullptr;
    }
  }
  dbus_error_free(&error);
  bus_ = connection;
  return bus_;
}

bool Link::bus_answers() {
  DBusConnection* connection = bus();
  if (connection == nullptr) {
    return false;
  }
  Message message(
      dbus_message_new_method_call(kBusDaemon, kBusPath, "org.freedesktop.DBus.Peer", "Ping"));
  return send(connection, message.get(), "Ping").error == kAXErrorSuccess;
}

DBusConnection* Link::connection_for(const std::string& bus_name, AXError* error) {
  DBusConnection* through_bus = bus();
  if (through_bus == nullptr) {
    *error = kAXErrorAPIDisabled;  // no accessibility bus: as without permission
    return nullptr;
  }
  auto found = direct_.find(bus_name);
  if (found != direct_.end()) {
    if (found->second == nullptr || dbus_connection_get_is_connected(found->second)) {
      return found->second != nullptr ? found->second : through_bus;
    }
    // Lost (the application went, or dropped it): the bus tells which.
    close_connection(found->second);
    found->second = nullptr;
    return through_bus;
  }
  // First call to this application: ask for its direct connection, which saves the bus daemon's
  // hop on every later call. An application that offers none is served over the bus.
  Message message(dbus_message_new_method_call(bus_name.c_str(), "/org/a11y/atspi/accessible/root",
                                               "org.a11y.atspi.Application",
                                               "GetApplicationBusAddress"));
  Reply reply = send(through_bus, message.get(), "GetApplicationBusAddress");
  const char* address = nullptr;
  DBusConnection* direct = nullptr;
  if (reply.error == kAXErrorSuccess &&
      dbus_message_get_args(reply.message.get(), nullptr, DBUS_TYPE_STRING, &address,
                            DBUS_TYPE_INVALID) &&
      address != nullptr) {
    direct = open_direct(bus_name, address);
  }
  if (reply.error == kAXErrorCannotComplete) {
    *error = reply.error;  // not answering: asked again once it is tried again
    return nullptr;
  }
  if (reply.error == kAXErrorInvalidUIElement) {
    return through_bus;  // gone: the call itself tells so
  }
  direct_[bus_name] = direct;
  return direct != nullptr ? direct : through_bus;
}

// The address comes from the application: only a local socket is taken, and only when the
// process at its other end is the one that owns the bus name, so that no application can send
// the bridge's calls elsewhere or answer in another's place.
DBusConnection* Link::open_direct(const std::string& bus_name, const char* address) {
  if (std::strncmp(address, "unix:", 5) != 0) {
    return nullptr;
  }
  pid_t owner = 0;
  if (pid_of(bus_name, &owner) != kAXErrorSuccess) {
    return nullptr;
  }
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* direct = dbus_connection_open_private(address, &error);
  dbus_error_free(&error);
  if (direct == nullptr) {
    return nullptr;
  }
  dbus_connection_set_exit_on_disconnect(direct, FALSE);
  int fd = -1;
  struct ucred peer {};
  socklen_t length = sizeof peer;
  if (!dbus_connection_get_socket(direct, &fd) ||
      ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid != owner) {
    close_connection(direct);
    return nullptr;
  }
  return direct;
}

Reply Link::send_to(const std::string& bus_name, DBusMessage* message, const char* counted_as) {
  using Clock = std::chrono::steady_clock;
  auto marked = unresponsive_until_.find(bus_name);
  if (marked != unresponsive_until_.end()) {
    if (Clock::now() < marked->second) {
      return Reply{kAXErrorCannotComplete, nullptr};
    }
    unresponsive_until_.erase(marked);
  }
  AXError error = kAXErrorSuccess;
  DBusConnection* connection = connection_for(bus_name, &error);
  Reply reply =
      connection != nullptr ? send(connection, message, counted_as) : Reply{error, nullptr};
  if (reply.error == kAXErrorCannotComplete) {
    unresponsive_until_[bus_name] = Clock::now() + std::chrono::milliseconds(kUnresponsiveMs);
  }
  return reply;
}

Reply Link::send(DBusConnection* connection, DBusMessage* message, const char* counted_as) {
  Reply reply;
  if (message == nullptr) {
    reply.error = kAXErrorFailure;
    return reply;
  }
  macsim::cf::call_counts()[std::string("dbus:") + counted_as] += 1;
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* answer =
      dbus_connection_send_with_reply_and_block(connection, message, kCallTimeoutMs, &error);
  if (answer == nullptr) {
    reply.error = error_for_dbus_error(error.name);
  } else {
    reply.message.reset(answer);
  }
  dbus_error_free(&error);
  drop_unasked(connection);
  return reply;
}

Reply Link::call(const ObjectRef& target, const char* interface, const char* method,
                 const Arguments& arguments) {
  if (!dbus_validate_bus_name(target.bus.c_str(), nullptr) ||
      !dbus_validate_path(target.path.c_str(), nullptr)) {
    return Reply{kAXErrorInvalidUIElement, nullptr};
  }
  Message message(
      dbus_message_new_method_call(target.bus.c_str(), target.path.c_str(), interface, method));
  if (message && arguments) {
    DBusMessageIter iter;
    dbus_message_iter_init_append(message.get(), &iter);
    arguments(&iter);
  }
  return send_to(target.bus, message.get(), method);
}

Reply Link::get_property(const ObjectRef& target, const char* interface, const char* property) {
  if (!dbus_validate_bus_name(target.bus.c_str(), nullptr) ||
      !dbus_validate_path(target.path.c_str(), nullptr)) {
    return Reply{kAXErrorInvalidUIElement, nullptr};
  }
  Message message(dbus_message_new_method_call(target.bus.c_str(), target.path.c_str(),
                                               DBUS_INTERFACE_PROPERTIES, "Get"));
  if (message) {
    dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                             &property, DBUS_TYPE_INVALID);
  }
  return send_to(target.bus, message.get(), (std::string("Get ") + property).c_str());
}

AXError Link::pid_of(const std::string& bus_name, pid_t* pid) {
  auto found = pids_.find(bus_name);
  if (found != pids_.end()) {
    *pid = found->second;
    return kAXErrorSuccess;
  }
  DBusConnection* connection = bus();
  if (connection == nullptr) {
    return kAXErrorAPIDisabled;
  }
  if (!dbus_validate_bus_name(bus_name.c_str(), nullptr)) {
    return kAXErrorInvalidUIElement;
  }
  Message message(
      dbus_message_new_method_call(kBusDaemon, kBusPath, kBusDaemon, "GetConnectionUnixProcessID"));
  const char* name = bus_name.c_str();
  if (message) {
    dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  }
  Reply reply = send(connection, message.get(), "GetConnectionUnixProcessID");
  if (reply.error != kAXErrorSuccess) {
    return reply.error;
  }
  dbus_uint32_t process = 0;
  if (!dbus_message_get_args(reply.message.get(), nullptr, DBUS_TYPE_UINT32, &process,
                             DBUS_TYPE_INVALID) ||
      process == 0 || process > 0x7fffffffu) {
    return kAXErrorFailure;
  }
  pids_[bus_name] = static_cast<pid_t>(process);
  *pid = static_cast<pid_t>(process);
  return kAXErrorSuccess;
}

}  // namespace atspi_bridge
