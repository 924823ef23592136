// The answers of one request's read-only calls, kept until the request ends, so that a call asked
// again within the request, or read ahead of the program (read_ahead.h), costs no round trip. Each
// answer is the application's own reply (an error reply too), held as a copy: libdbus counts a
// received message against its connection's limit of unread bytes until the message is freed,
// so replies held as received would stop the connection from reading. Kept replies are bounded
// in bytes; past the bound a reply is not kept and its call is asked again when asked again.
#ifndef ATSPI_BRIDGE_REQUEST_REPLIES_H
#define ATSPI_BRIDGE_REQUEST_REPLIES_H

#include <dbus/dbus.h>

#include <cstddef>
#include <string>
#include <unordered_map>

#include "dbus_holders.h"
#include "dbus_link.h"

namespace atspi_bridge {

// The most bytes of replies one request keeps: some thirty times what a first snapshot of the
// largest window measured here keeps.
constexpr std::size_t kKeptReplyBytes = 16u << 20;

class RequestReplies {
 public:
  // What identifies a call: its destination, object, interface, method and arguments.
  static std::string key_of(const std::string& bus, const std::string& path, const char* interface,
                            const char* method, const Arguments& arguments);

  // The kept reply of the call, as a new reference; null when none is kept.
  Message find(const std::string& key) const;
  // Keeps a copy of `reply` (a method return or an error) for the call `key`, unless one is kept
  // already or the bound is reached.
  void keep(const std::string& key, DBusMessage* reply);
  // Keeps, for each property that `reply`, the answer of Properties.GetAll of `interface` of
  // `object`, holds, the answer its own Properties.Get would give: that value. A property named
  // twice counts once, as it first came; a property the answer lacks is not kept, so its own read
  // asks the application.
  void keep_properties(const ObjectRef& object, const char* interface, DBusMessage* reply);
  bool holds(const std::string& key) const { return replies_.count(key) != 0; }
  void clear();

 private:
  std::unordered_map<std::string, Message> replies_;
  std::size_t bytes_ = 0;
};

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_REQUEST_REPLIES_H
