// The bridge's D-Bus side: the accessibility bus, found and connected when first needed (and again
// after it went away), and the direct connection that an application offers beside it. Every call
// is one blocking round trip with a time-out, counted in the exit report as "dbus:<method>" and
// against the request's budget (request_context.h), and a failure comes back as the platform's
// error code. Nothing here dispatches incoming messages: what arrives unasked (signals) is dropped,
// so no handler ever runs inside a call.
#ifndef ATSPI_BRIDGE_DBUS_LINK_H
#define ATSPI_BRIDGE_DBUS_LINK_H

#include <dbus/dbus.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "connection.h"
#include "dbus_holders.h"
#include "macsim/macsim.h"

namespace atspi_bridge {

// After a time-out, calls to the same application fail at once with kAXErrorCannotComplete for
// this long, so that a hung application costs one time-out per interval, not one per element. A
// bus that could not be reached because a step timed out is not tried again for as long.
constexpr int kUnresponsiveMs = 1000;

// An object of an application: its unique bus name and its object path.
struct ObjectRef {
  std::string bus;
  std::string path;
  bool operator==(const ObjectRef& other) const { return bus == other.bus && path == other.path; }
  bool operator<(const ObjectRef& other) const {
    return std::tie(bus, path) < std::tie(other.bus, other.path);
  }
};

struct Reply {
  AXError error = kAXErrorSuccess;
  Message message;         // set when error is success
  bool timed_out = false;  // no answer in time, on a connection still up
  bool dropped = false;    // the connection went away meanwhile (libdbus then says NoReply too)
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
  // true when it answered. Not counted against a request's budget: the program asks it first.
  bool bus_answers();

  // One method call on `target` that only reads: over the application's direct connection when it
  // offers one, over the bus otherwise; asked again over the bus when the direct connection drops
  // during the call.
  Reply call(const ObjectRef& target, const char* interface, const char* method,
             const Arguments& arguments = nullptr);
  // A call that changes the application (an action, a text set, a focus, a keystroke): sent at
  // most once, so a connection that drops during it gives kAXErrorCannotComplete, never a second
  // send.
  Reply call_once(const ObjectRef& target, const char* interface, const char* method,
                  const Arguments& arguments);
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
  Connection open_direct(const std::string& bus_name, const char* address);
  Reply send(DBusConnection* connection, DBusMessage* message, const char* counted_as,
             bool budgeted = true);
  // A call to an application: refused at once while it is marked unresponsive, marked when it
  // times out; `read_only` calls are asked again over the bus when the direct connection drops.
  Reply send_to(const std::string& bus_name, DBusMessage* message, const char* counted_as,
                bool read_only);
  Reply call_object(const ObjectRef& target, const char* interface, const char* method,
                    const Arguments& arguments, const char* counted_as, bool read_only);

  Connection bus_;
  // When a bus that timed out may be tried again.
  std::chrono::steady_clock::time_point bus_retry_after_{};
  // Per application: its direct connection, or null when it offers none (or it was lost or
  // refused); asked once per application for the life of the bus connection.
  std::map<std::string, Connection> direct_;
  std::map<std::string, pid_t> pids_;
  // Per application that timed out: when calls to it are tried again.
  std::map<std::string, std::chrono::steady_clock::time_point> unresponsive_until_;
};

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_DBUS_LINK_H
