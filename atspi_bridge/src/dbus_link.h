// The bridge's D-Bus side: the accessibility bus, found and connected when first needed (and again
// after it went away), and the direct connection that an application offers beside it. Every call
// has a time-out, is counted in the exit report as "dbus:<method>" and against the request's
// budget (request_context.h), and a failure comes back as the platform's error code. A call waits
// for its answer, or several are sent together and their answers collected (send_noted). Within
// a request, the answers of read-only calls are kept (request_replies.h), so that a call asked
// again is answered without a round trip. Nothing here dispatches incoming messages: what arrives
// unasked (signals) is dropped, so no handler ever runs inside a call.
#ifndef ATSPI_BRIDGE_DBUS_LINK_H
#define ATSPI_BRIDGE_DBUS_LINK_H

#include <dbus/dbus.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "connection.h"
#include "dbus_holders.h"
#include "macsim/macsim.h"

namespace atspi_bridge {

class Exchange;

// After a time-out, calls to the same application fail at once with kAXErrorCannotComplete for
// this long, so that a hung application costs one time-out per interval, not one per element. A
// bus that could not be reached because a step timed out is not tried again for as long.
constexpr int kUnresponsiveMs = 1000;

// The most calls outstanding at once on one connection when calls are sent together; while calls
// are noted, the answers that came meanwhile are taken after every so many, to make room.
constexpr std::size_t kInFlight = 256;
constexpr std::size_t kTakeAnswersEvery = 32;
// The most objects whose interfaces are known at once; past it, all are asked again.
constexpr std::size_t kKnownObjectsLimit = 65536;

// An object of an application: its unique bus name and its object path.
struct ObjectRef {
  std::string bus;
  std::string path;
  bool operator==(const ObjectRef& other) const { return bus == other.bus && path == other.path; }
  bool operator<(const ObjectRef& other) const {
    return std::tie(bus, path) < std::tie(other.bus, other.path);
  }
};

struct ObjectRefHash {
  std::size_t operator()(const ObjectRef& object) const {
    return std::hash<std::string>()(object.path) * 31 + std::hash<std::string>()(object.bus);
  }
};

// What a call answers while calls are being noted instead of sent (read_ahead.h): the call's
// answer is not known yet. The program never sees it.
constexpr AXError kAXErrorNotRead = static_cast<AXError>(-25299);

struct Reply {
  AXError error = kAXErrorSuccess;
  Message message;         // the answer: a method return, or the error the application replied
  bool timed_out = false;  // no answer in time, on a connection still up
  bool dropped = false;    // the connection went away meanwhile (libdbus then says NoReply too)
  // Set when the answer of a property's read is that property's entry in `message`, an answer of
  // GetAll of its interface kept for the request.
  std::string property;
};

// One argument of a call: a 32-bit number or a string, the only kinds the bridge sends.
struct Argument {
  int type = DBUS_TYPE_INT32;  // or DBUS_TYPE_UINT32, DBUS_TYPE_STRING
  std::uint32_t bits = 0;
  std::string text;
};
using Arguments = std::vector<Argument>;
Argument int32_argument(std::int32_t value);
Argument uint32_argument(std::uint32_t value);
Argument string_argument(std::string text);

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
             const Arguments& arguments = {});
  // A call that changes the application (an action, a text set, a focus, a keystroke): sent at
  // most once, so a connection that drops during it gives kAXErrorCannotComplete, never a second
  // send.
  Reply call_once(const ObjectRef& target, const char* interface, const char* method,
                  const Arguments& arguments);
  // org.freedesktop.DBus.Properties.Get of `interface`.`property`; the reply holds one variant.
  Reply get_property(const ObjectRef& target, const char* interface, const char* property);

  // The unique name whose answers a call to `name` on the bus takes: a unique name itself, the bus
  // daemon's own; a well-known name's owner, asked of the bus daemon once while the bus connection
  // lasts and asked again once the name lets a call time out. Empty when it has none.
  std::string owner_of(const std::string& name);

  // The process behind a unique bus name. A unique name belongs to one connection for its whole
  // life, so it is asked once per name.
  AXError pid_of(const std::string& bus, pid_t* pid);

  // Whether the application's toolkit (the Application interface's ToolkitName, asked once per
  // application) is GTK 3's, GTK 4's or Chromium's, whose answers allow fewer calls: they answer
  // GetAll of the accessible's properties (Qt 5.15 ends its process on it), and a text asked to
  // an end past it with the whole text (Qt's text edits answer it empty).
  bool is_known_toolkit(const std::string& bus_name);

  // The interfaces an object implements (bits of accessible.h's Interface): what the object is,
  // not a value of it, so asked once per object while the bus connection lasts.
  AXError interfaces_of(const ObjectRef& object, unsigned* interfaces);
  // Learned from an answer that tells them for many objects (bulk_reads.h).
  void learn_interfaces(const ObjectRef& object, unsigned interfaces);

  // While noting, a read-only call whose answer this request has not kept is not sent: it is
  // noted, and answers kAXErrorNotRead; a call that changes the application is neither sent nor
  // noted. A property of org.a11y.atspi.Accessible is noted as a read of all of them (GetAll),
  // whose answer is kept as the answer of each property it holds, where the application's
  // toolkit is one that answers it (Qt 5.15 ends its process on it: there each is read alone).
  void begin_noting();
  bool noting() const { return noting_; }
  // Ends noting, and sends every call noted, as many at once as kInFlight allows per
  // connection; their answers are kept for the request. False when no answer came to keep (no
  // call was noted, or none could be sent or answered).
  bool send_noted();
  // Read-only calls to one application sent together (bulk_reads.h), their answers in order; none
  // is kept, and none is asked again when the direct connection drops.
  std::vector<Reply> call_together(const std::string& bus_name, const std::vector<Message>& calls,
                                   const char* counted_as);

 private:
  // A call noted (and sent, or to be sent, in its application's exchange) for the request.
  struct Noted {
    ObjectRef target;
    std::string key;
    bool all_properties = false;  // a GetAll standing for the properties' single reads
    std::size_t index = 0;        // its place in its exchange
  };
  Link() = default;
  DBusConnection* bus();
  // Null, with the reason in `error`, when there is no bus or the application does not answer.
  DBusConnection* connection_for(const std::string& bus_name, AXError* error);
  Connection open_direct(const std::string& bus_name, const char* address);
  Reply send(DBusConnection* connection, DBusMessage* message, const char* counted_as,
             bool budgeted = true);
  // The exchange of the calls noted for an application, opened at its first; null while it does
  // not answer, or when it cannot be reached.
  Exchange* noting_exchange(const std::string& bus_name);
  void note(const ObjectRef& target, const char* interface, const char* method,
            const Arguments& arguments, const std::string& key, const char* counted_as);
  // A call to an application: refused at once while it is marked unresponsive, marked when it
  // times out; `read_only` calls are asked again over the bus when the direct connection drops.
  Reply send_to(const std::string& bus_name, DBusMessage* message, const char* counted_as,
                bool read_only);
  // Calls to the application are refused at once for a while (kUnresponsiveMs).
  void mark_unresponsive(const std::string& bus_name);
  Reply call_object(const ObjectRef& target, const char* interface, const char* method,
                    const Arguments& arguments, const char* counted_as, bool read_only);

  Connection bus_;
  // When a bus that timed out may be tried again.
  std::chrono::steady_clock::time_point bus_retry_after_{};
  // Per application: its direct connection, or null when it offers none (or it was lost or
  // refused); asked once per application for the life of the bus connection.
  std::map<std::string, Connection> direct_;
  std::map<std::string, pid_t> pids_;
  std::map<std::string, std::string> owners_;
  std::unordered_map<ObjectRef, unsigned, ObjectRefHash> interfaces_;
  std::map<std::string, bool> known_toolkits_;
  bool noting_ = false;
  std::vector<Noted> noted_;
  std::set<std::string> noted_keys_;
  std::map<std::string, std::unique_ptr<Exchange>> noting_exchanges_;
  std::map<std::string, DBusConnection*> noting_connections_;
  // Per application that timed out: when calls to it are tried again.
  std::map<std::string, std::chrono::steady_clock::time_point> unresponsive_until_;
};

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_DBUS_LINK_H
