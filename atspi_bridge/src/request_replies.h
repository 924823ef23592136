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

  // The kept answer of the call (a new reference of the message; and, for a property kept as
  // part of a GetAll answer, its name, as Reply::property says); none when none is kept.
  bool find(const std::string& key, Reply* reply) const;
  // Keeps a copy of `reply` (a method return or an error) for the call `key`, unless one is kept
  // already or the bound is reached; true when it was kept now.
  bool keep(const std::string& key, DBusMessage* reply);
  // Keeps `made`, an answer made here, for the call `key`, unless one is kept already; its bytes
  // are charged by the caller.
  void keep_made(const std::string& key, Message made);
  // Charges `bytes` to the bound: false, charging nothing, when they do not fit.
  bool charge(std::size_t bytes);
  // Keeps, for each property that `reply`, the answer of Properties.GetAll of `interface` of
  // `object`, holds, the answer its own Properties.Get would give: that value (the entry of
  // `reply`, which is kept once for all of them). A property named twice counts as it first came;
  // a property the answer lacks is not kept, so its own read asks the application.
  void keep_properties(const ObjectRef& object, const char* interface, DBusMessage* reply);
  bool holds(const std::string& key) const { return replies_.count(key) != 0; }
  void clear();

 private:
  struct Kept {
    Message message;
    std::string property;  // an entry of a GetAll answer
  };
  std::unordered_map<std::string, Kept> replies_;
  std::size_t bytes_ = 0;
};

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_REQUEST_REPLIES_H
