// The bridge's D-Bus side: the accessibility bus, found and connected when first needed (and again
// after it went away), and the direct connection that an application offers beside it. Every call
// is one blocking round trip with a time-out, counted in the exit report as "dbus:<method>", and a
// failure comes back as the platform's error code. Nothing here dispatches incoming messages: what
// arrives unasked (signals) is dropped, so no handler ever runs inside a call.
#ifndef ATSPI_BRIDGE_DBUS_LINK_H
#define ATSPI_BRIDGE_DBUS_LINK_H

#include <dbus/dbus.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "macsim/macsim.h"

namespace atspi_bridge {

// How long one call waits for its answer. A target that does not answer within it fails the call
// with kAXErrorCannotComplete, as a messaging time-out does on macOS.
constexpr int kCallTimeoutMs = 2000;
// After a time-out, calls to the same application fail at once with kAXErrorCannotComplete for
// this long, so that a hung application costs one time-out per interval, not one per element.
constexpr int kUnresponsiveMs = 1000;

// An object of an application: its unique bus name and its object path.
struct ObjectRef {
  std::string bus;
  std::string path;
  bool operator==(const ObjectRef& other) const { return bus == other.bus && path == other.path; }
};

struct MessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

struct Reply {
  AXError error = kAXErrorSuccess;
  Message message;  // set when error is success
};

// Appends a call's arguments.
using Arguments = std::function<void(DBusMessageIter*)>;

// The platform's code for a D-Bus error name: an object or application that has gone is an invalid
// element, a missing method, interface or property is unsupported, no answer cannot complete.
AXError error_for_dbus_error(const char* name);

class Link {
 public:
  static Link& instance();

  // Connects to the accessibility bus when not connected, then asks the bus daemon for its id:
  // true when it answered.
  bool bus_answers();

  // One method call on `target`: over the application's direct connection when it offers one, over
  // the bus otherwise.
  Reply call(const ObjectRef& target, const char* interface, const char* method,
             const Arguments& arguments = nullptr);
  // org.freedesktop.DBus.Properties.Get of `interface`.`property`; the reply holds one variant.
  Reply get_property(const ObjectRef& target, const char* interface, const char* property);

  // The process behind a unique bus name. A unique name belongs to one connection for its whole
  // life, so it is asked once per name.
  AXError pid_of(const std::string& bus, pid_t* pid);

 private:
  Link() = default;
  DBusConnection* bus();
  // Null, with the reason in `error`, when there is no bus or the application does not answer.
  DBusConnection* connection_for(const std::string& bus_name, AXError* error);
  DBusConnection* open_direct(const std::string& bus_name, const char* address);
  Reply send(DBusConnection* connection, DBusMessage* message, const char* counted_as);
  // A call to an application: refused at once while it is marked unresponsive, marked when it
  // times out.
  Reply send_to(const std::string& bus_name, DBusMessage* message, const char* counted_as);

  DBusConnection* bus_ = nullptr;
  // Per application: its direct connection, or null when it offers none (or it was lost).
  std::map<std::string, DBusConnection*> direct_;
  std::map<std::string, pid_t> pids_;
  // Per application that timed out: when calls to it are tried again.
  std::map<std::string, std::chrono::steady_clock::time_point> unresponsive_until_;
};

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_DBUS_LINK_H
