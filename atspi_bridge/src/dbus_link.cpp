#include "dbus_link.h"

#include <cstring>

#include "bus_address.h"
#include "local_address.h"
#include "macsim/cf/call.h"
#include "request_context.h"

namespace atspi_bridge {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kBusDaemon[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";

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
      // No answer in time, or (NoReply) the connection dropped meanwhile.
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
  if (bus_ && !dbus_connection_get_is_connected(bus_.get())) {
    bus_.reset();
    // A new bus connection may be to a new bus, which knows none of the old names: every direct
    // connection and pid is of the past.
    direct_.clear();
    pids_.clear();
  }
  if (bus_) {
    return bus_.get();
  }
  if (Clock::now() < bus_retry_after_ || !RequestContext::current().has_time()) {
    return nullptr;
  }
  const FoundBus found = find_accessibility_bus();
  bool timed_out = found.timed_out;
  if (found.address) {
    Opened opened = open_connection(*found.address, Peer::kBus, std::nullopt);
    timed_out = timed_out || opened.timed_out;
    bus_ = std::move(opened.connection);
  }
  if (!bus_ && timed_out) {
    bus_retry_after_ = Clock::now() + std::chrono::milliseconds(kUnresponsiveMs);
  }
  return bus_.get();
}

bool Link::bus_answers() {
  DBusConnection* connection = bus();
  if (connection == nullptr) {
    return false;
  }
  Message message(
      dbus_message_new_method_call(kBusDaemon, kBusPath, "org.freedesktop.DBus.Peer", "Ping"));
  return send(connection, message.get(), "Ping", false).error == kAXErrorSuccess;
}

DBusConnection* Link::connection_for(const std::string& bus_name, AXError* error) {
  DBusConnection* through_bus = bus();
  if (through_bus == nullptr) {
    // No accessibility bus: as without permission; within a request whose time is spent, that.
    *error = RequestContext::current().has_time() ? kAXErrorAPIDisabled : kAXErrorCannotComplete;
    return nullptr;
  }
  auto found = direct_.find(bus_name);
  if (found != direct_.end()) {
    if (found->second && !dbus_connection_get_is_connected(found->second.get())) {
      found->second.reset();  // lost: the bus tells whether the application went
    }
    return found->second ? found->second.get() : through_bus;
  }
  // First call to this application: ask for its direct connection, which saves the bus daemon's
  // hop on every later call. Whatever it answers (Qt answers UnknownObject), it is asked once.
  Message message(dbus_message_new_method_call(bus_name.c_str(), "/org/a11y/atspi/accessible/root",
                                               "org.a11y.atspi.Application",
                                               "GetApplicationBusAddress"));
  Reply reply = send(through_bus, message.get(), "GetApplicationBusAddress");
  if (reply.error == kAXErrorCannotComplete) {
    // Not answering, no budget left, or the bus dropped: asked again when next tried.
    if (reply.timed_out) {
      unresponsive_until_[bus_name] = Clock::now() + std::chrono::milliseconds(kUnresponsiveMs);
    }
    *error = reply.error;
    return nullptr;
  }
  const char* address = nullptr;
  Connection direct;
  if (reply.error == kAXErrorSuccess &&
      dbus_message_get_args(reply.message.get(), nullptr, DBUS_TYPE_STRING, &address,
                            DBUS_TYPE_INVALID) &&
      address != nullptr && *address != '\0') {
    direct = open_direct(bus_name, address);
  }
  DBusConnection* chosen = direct ? direct.get() : through_bus;
  direct_[bus_name] = std::move(direct);
  return chosen;
}

// The address comes from the application: only one local socket is taken, and only when the
// process at its other end is the one that owns the bus name and runs as this user, so that no
// application can make the bridge run a command, reach the network, or hear another answer in
// its place.
Connection Link::open_direct(const std::string& bus_name, const char* address) {
  const std::optional<std::string> local = local_socket_address(address);
  pid_t owner = 0;
  if (!local || pid_of(bus_name, &owner) != kAXErrorSuccess ||
      !RequestContext::current().has_time()) {
    return nullptr;
  }
  return open_connection(*local, Peer::kApplication, owner).connection;
}

Reply Link::send_to(const std::string& bus_name, DBusMessage* message, const char* counted_as,
                    bool read_only) {
  auto marked = unresponsive_until_.find(bus_name);
  if (marked != unresponsive_until_.end()) {
    if (Clock::now() < marked->second) {
      return Reply{kAXErrorCannotComplete, nullptr};
    }
    unresponsive_until_.erase(marked);
  }
  AXError error = kAXErrorSuccess;
  DBusConnection* connection = connection_for(bus_name, &error);
  if (connection == nullptr) {
    return Reply{error, nullptr};
  }
  Reply reply = send(connection, message, counted_as);
  if (reply.dropped && connection != bus_.get()) {
    // libdbus drops a direct connection over a message it cannot take (malformed, invalid UTF-8,
    // too large): the application is not unresponsive, and the rest goes over the bus, this call
    // too when it only reads. A message that went out is locked and numbered: a copy goes again.
    direct_[bus_name].reset();
    DBusConnection* through_bus = read_only ? bus() : nullptr;
    Message again(through_bus != nullptr ? dbus_message_copy(message) : nullptr);
    reply =
        again ? send(through_bus, again.get(), counted_as) : Reply{kAXErrorCannotComplete, nullptr};
  }
  if (reply.timed_out) {
    unresponsive_until_[bus_name] = Clock::now() + std::chrono::milliseconds(kUnresponsiveMs);
  }
  return reply;
}

Reply Link::send(DBusConnection* connection, DBusMessage* message, const char* counted_as,
                 bool budgeted) {
  Reply reply;
  if (message == nullptr) {
    reply.error = kAXErrorFailure;
    return reply;
  }
  if (budgeted && !RequestContext::current().admit_call()) {
    reply.error = kAXErrorCannotComplete;  // the request's budget is spent
    return reply;
  }
  macsim::cf::call_counts()[std::string("dbus:") + counted_as] += 1;
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* answer =
      dbus_connection_send_with_reply_and_block(connection, message, kCallTimeoutMs, &error);
  if (answer == nullptr) {
    reply.error = error_for_dbus_error(error.name);
    if (!dbus_connection_get_is_connected(connection)) {
      reply.dropped = true;
    } else if (dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY)) {
      reply.timed_out = true;
    }
  } else {
    reply.message.reset(answer);
  }
  dbus_error_free(&error);
  drop_unasked(connection);
  return reply;
}

Reply Link::call_object(const ObjectRef& target, const char* interface, const char* method,
                        const Arguments& arguments, const char* counted_as, bool read_only) {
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
  return send_to(target.bus, message.get(), counted_as, read_only);
}

Reply Link::call(const ObjectRef& target, const char* interface, const char* method,
                 const Arguments& arguments) {
  return call_object(target, interface, method, arguments, method, true);
}

Reply Link::call_once(const ObjectRef& target, const char* interface, const char* method,
                      const Arguments& arguments) {
  return call_object(target, interface, method, arguments, method, false);
}

Reply Link::get_property(const ObjectRef& target, const char* interface, const char* property) {
  const std::string counted_as = std::string("Get ") + property;
  return call_object(
      target, DBUS_INTERFACE_PROPERTIES, "Get",
      [interface, property](DBusMessageIter* iter) {
        dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &interface);
        dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &property);
      },
      counted_as.c_str(), true);
}

AXError Link::pid_of(const std::string& bus_name, pid_t* pid) {
  auto found = pids_.find(bus_name);
  if (found != pids_.end()) {
    *pid = found->second;
    return kAXErrorSuccess;
  }
  DBusConnection* connection = bus();
  if (connection == nullptr) {
    return RequestContext::current().has_time() ? kAXErrorAPIDisabled : kAXErrorCannotComplete;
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
