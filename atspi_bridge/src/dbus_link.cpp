#include "dbus_link.h"

#include <cstring>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "accessible.h"
#include "bus_address.h"
#include "exchange.h"
#include "local_address.h"
#include "macsim/cf/call.h"
#include "request_context.h"

namespace atspi_bridge {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kBusDaemon[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";

// A call that failed with `code`, and no answer.
Reply failed(AXError code) {
  Reply reply;
  reply.error = code;
  return reply;
}

// An answer that the application gave (not one libdbus made for a call that had none).
bool answered(const Reply& reply) { return reply.message && !reply.timed_out && !reply.dropped; }

// A new method call; null when memory runs out.
Message new_call(const ObjectRef& target, const char* interface, const char* method,
                 const Arguments& arguments) {
  Message message(
      dbus_message_new_method_call(target.bus.c_str(), target.path.c_str(), interface, method));
  if (!message) return nullptr;
  DBusMessageIter iter;
  dbus_message_iter_init_append(message.get(), &iter);
  for (const Argument& argument : arguments) {
    bool appended = false;
    if (argument.type == DBUS_TYPE_STRING) {
      const char* text = argument.text.c_str();
      appended = dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &text);
    } else {
      appended = dbus_message_iter_append_basic(&iter, argument.type, &argument.bits);
    }
    if (!appended) return nullptr;
  }
  return message;
}

bool is_accessible_property_read(const char* interface, const char* method,
                                 const Arguments& arguments) {
  return std::strcmp(interface, DBUS_INTERFACE_PROPERTIES) == 0 &&
         std::strcmp(method, "Get") == 0 && !arguments.empty() &&
         arguments[0].text == ATSPI_DBUS_INTERFACE_ACCESSIBLE;
}

}  // namespace

Argument int32_argument(std::int32_t value) {
  return Argument{DBUS_TYPE_INT32, static_cast<std::uint32_t>(value), {}};
}

Argument uint32_argument(std::uint32_t value) { return Argument{DBUS_TYPE_UINT32, value, {}}; }

Argument string_argument(std::string text) {
  return Argument{DBUS_TYPE_STRING, 0, std::move(text)};
}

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
    interfaces_.clear();
    known_toolkits_.clear();
    owners_.clear();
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
      mark_unresponsive(bus_name);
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
      return failed(kAXErrorCannotComplete);
    }
    unresponsive_until_.erase(marked);
  }
  AXError error = kAXErrorSuccess;
  DBusConnection* connection = connection_for(bus_name, &error);
  if (connection == nullptr) {
    return failed(error);
  }
  Reply reply = send(connection, message, counted_as);
  if (reply.dropped && connection != bus_.get()) {
    // libdbus drops a direct connection over a message it cannot take (malformed, invalid UTF-8,
    // too large): the application is not unresponsive, and the rest goes over the bus, this call
    // too when it only reads. A message that went out is locked and numbered: a copy goes again.
    direct_[bus_name].reset();
    DBusConnection* through_bus = read_only ? bus() : nullptr;
    Message again(through_bus != nullptr ? dbus_message_copy(message) : nullptr);
    reply = again ? send(through_bus, again.get(), counted_as) : failed(kAXErrorCannotComplete);
  }
  if (reply.timed_out) {
    mark_unresponsive(bus_name);
  }
  return reply;
}

Reply Link::send(DBusConnection* connection, DBusMessage* message, const char* counted_as,
                 bool budgeted) {
  if (message == nullptr) return failed(kAXErrorFailure);
  Exchange exchange(connection);
  exchange.offer(Message(dbus_message_ref(message)), counted_as, budgeted);
  return std::move(exchange.finish().front());
}

Reply Link::call_object(const ObjectRef& target, const char* interface, const char* method,
                        const Arguments& arguments, const char* counted_as, bool read_only) {
  RequestContext& request = RequestContext::current();
  const bool keeps = read_only && request.keeps_replies();
  std::string key;
  if (keeps) {
    key = RequestReplies::key_of(target.bus, target.path, interface, method, arguments);
    Reply kept;
    if (request.replies().find(key, &kept)) return kept;
  }
  if (!dbus_validate_bus_name(target.bus.c_str(), nullptr) ||
      !dbus_validate_path(target.path.c_str(), nullptr)) {
    return failed(kAXErrorInvalidUIElement);
  }
  if (noting_) {
    if (keeps) note(target, interface, method, arguments, key, counted_as);
    return failed(kAXErrorNotRead);
  }
  Message message = new_call(target, interface, method, arguments);
  Reply reply = send_to(target.bus, message.get(), counted_as, read_only);
  if (keeps && answered(reply)) request.replies().keep(key, reply.message.get());
  return reply;
}

void Link::note(const ObjectRef& target, const char* interface, const char* method,
                const Arguments& arguments, const std::string& key, const char* counted_as) {
  // A property of the accessible is noted as a read of all of them, unless that read was answered
  // already (without this one: the property is then read alone).
  const Arguments all{string_argument(ATSPI_DBUS_INTERFACE_ACCESSIBLE)};
  std::string all_key;
  if (is_accessible_property_read(interface, method, arguments) && is_known_toolkit(target.bus)) {
    all_key =
        RequestReplies::key_of(target.bus, target.path, DBUS_INTERFACE_PROPERTIES, "GetAll", all);
    if (RequestContext::current().replies().holds(all_key)) all_key.clear();
  }
  const bool all_properties = !all_key.empty();
  if (!noted_keys_.insert(all_properties ? all_key : key).second) return;
  Exchange* exchange = noting_exchange(target.bus);
  if (exchange == nullptr) return;  // not answering now: asked again when next tried
  Message call = all_properties ? new_call(target, DBUS_INTERFACE_PROPERTIES, "GetAll", all)
                                : new_call(target, interface, method, arguments);
  const std::size_t index =
      exchange->offer(std::move(call), all_properties ? "GetAll" : counted_as);
  noted_.push_back(Noted{target, all_properties ? std::move(all_key) : key, all_properties, index});
  // Now and then, the answers that came meanwhile make room for more calls to go out.
  if (noted_.size() % kTakeAnswersEvery == 0) exchange->poll();
}

Exchange* Link::noting_exchange(const std::string& bus_name) {
  const auto open = noting_exchanges_.find(bus_name);
  if (open != noting_exchanges_.end()) return open->second.get();
  const auto marked = unresponsive_until_.find(bus_name);
  if (marked != unresponsive_until_.end() && Clock::now() < marked->second) return nullptr;
  AXError error = kAXErrorSuccess;
  DBusConnection* connection = connection_for(bus_name, &error);
  if (connection == nullptr) return nullptr;
  auto made = std::make_unique<Exchange>(connection);
  Exchange* exchange = made.get();
  noting_exchanges_.emplace(bus_name, std::move(made));
  noting_connections_[bus_name] = connection;
  return exchange;
}

bool Link::is_known_toolkit(const std::string& bus_name) {
  const auto known = known_toolkits_.find(bus_name);
  if (known != known_toolkits_.end()) return known->second;
  static const char* const kToolkits[] = {"gtk", "GTK", "Chromium"};
  Message message(dbus_message_new_method_call(bus_name.c_str(), "/org/a11y/atspi/accessible/root",
                                               DBUS_INTERFACE_PROPERTIES, "Get"));
  const char* interface = ATSPI_DBUS_INTERFACE_APPLICATION;
  const char* property = "ToolkitName";
  if (!message || !dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &interface,
                                            DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID)) {
    return false;
  }
  const Reply reply = send_to(bus_name, message.get(), "Get ToolkitName", true);
  if (!answered(reply)) return false;  // asked again next time
  bool reads = false;
  DBusMessageIter iter;
  DBusMessageIter value;
  if (reply.error == kAXErrorSuccess && dbus_message_iter_init(reply.message.get(), &iter) &&
      dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&iter, &value);
    const char* name = nullptr;
    if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRING) {
      dbus_message_iter_get_basic(&value, &name);
      for (const char* toolkit : kToolkits) reads = reads || std::strcmp(name, toolkit) == 0;
    }
  }
  known_toolkits_[bus_name] = reads;
  return reads;
}

void Link::begin_noting() {
  noting_ = RequestContext::current().keeps_replies();
  noted_.clear();
  noted_keys_.clear();
  noting_exchanges_.clear();
  noting_connections_.clear();
}

bool Link::send_noted() {
  noting_ = false;
  const std::vector<Noted> noted = std::move(noted_);
  noted_.clear();
  noted_keys_.clear();
  std::map<std::string, std::vector<Reply>> answers;
  for (auto& open : noting_exchanges_) answers[open.first] = open.second->finish();
  noting_exchanges_.clear();
  RequestReplies& replies = RequestContext::current().replies();
  bool kept = false;
  for (const Noted& call : noted) {
    const std::string& bus_name = call.target.bus;
    const Reply& answer = answers[bus_name][call.index];
    if (answer.timed_out) {
      mark_unresponsive(bus_name);
    }
    if (answer.dropped && noting_connections_[bus_name] != bus_.get()) {
      direct_[bus_name].reset();  // the rest goes over the bus, noted again
    }
    if (!answered(answer) || !replies.keep(call.key, answer.message.get())) continue;
    if (call.all_properties) {
      replies.keep_properties(call.target, ATSPI_DBUS_INTERFACE_ACCESSIBLE, answer.message.get());
    }
    kept = true;  // only what was kept is progress: a full bound would otherwise ask again
  }
  noting_connections_.clear();
  return kept;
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
  return call_object(target, DBUS_INTERFACE_PROPERTIES, "Get",
                     {string_argument(interface), string_argument(property)}, counted_as.c_str(),
                     true);
}

std::vector<Reply> Link::call_together(const std::string& bus_name,
                                       const std::vector<Message>& calls, const char* counted_as) {
  std::vector<Reply> replies(calls.size());
  for (Reply& reply : replies) reply.error = kAXErrorCannotComplete;
  const auto marked = unresponsive_until_.find(bus_name);
  if (marked != unresponsive_until_.end() && Clock::now() < marked->second) return replies;
  AXError error = kAXErrorSuccess;
  DBusConnection* connection = connection_for(bus_name, &error);
  if (connection == nullptr) return replies;
  Exchange exchange(connection);
  for (const Message& call : calls) {
    exchange.offer(Message(call ? dbus_message_ref(call.get()) : nullptr), counted_as);
  }
  replies = exchange.finish();
  for (const Reply& reply : replies) {
    if (reply.timed_out) {
      mark_unresponsive(bus_name);
    }
    if (reply.dropped && connection != bus_.get()) direct_[bus_name].reset();
  }
  return replies;
}

AXError Link::interfaces_of(const ObjectRef& object, unsigned* interfaces) {
  const auto found = interfaces_.find(object);
  if (found != interfaces_.end()) {
    *interfaces = found->second;
    return kAXErrorSuccess;
  }
  if (const AXError code = get_interfaces(object, interfaces)) {
    return code;
  }
  learn_interfaces(object, *interfaces);
  return kAXErrorSuccess;
}

void Link::learn_interfaces(const ObjectRef& object, unsigned interfaces) {
  if (interfaces_.size() >= kKnownObjectsLimit) interfaces_.clear();
  interfaces_[object] = interfaces;
}

void Link::mark_unresponsive(const std::string& bus_name) {
  unresponsive_until_[bus_name] = Clock::now() + std::chrono::milliseconds(kUnresponsiveMs);
  owners_.erase(bus_name);  // a name given to another owner is not answered by the one asked
}

std::string Link::owner_of(const std::string& name) {
  if (name.empty() || name[0] == ':' || name == kBusDaemon) return name;
  const auto known = owners_.find(name);
  if (known != owners_.end()) return known->second;
  if (!bus_ || !dbus_connection_get_is_connected(bus_.get())) return "";
  Message message(dbus_message_new_method_call(kBusDaemon, kBusPath, kBusDaemon, "GetNameOwner"));
  const char* asked = name.c_str();
  if (!message ||
      !dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &asked, DBUS_TYPE_INVALID)) {
    return "";
  }
  const Reply reply = send(bus_.get(), message.get(), "GetNameOwner");
  const char* owner = nullptr;
  if (reply.error != kAXErrorSuccess ||
      !dbus_message_get_args(reply.message.get(), nullptr, DBUS_TYPE_STRING, &owner,
                             DBUS_TYPE_INVALID) ||
      owner == nullptr || owner[0] != ':') {
    return "";
  }
  if (owners_.size() >= kKnownObjectsLimit) owners_.clear();
  owners_[name] = owner;
  return owner;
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
