/*
 * Stores replies under a string key built from the whole call, and hands them back as if the call
 * had just been answered. Replies enter singly through keep(), ready made through keep_made(), or
 * split by property through keep_properties(); find() serves all three. The byte count in bytes_
 * only grows until clear() resets it together with the map.
 */
#include "request_replies.h"

#include <cstdint>
#include <cstdlib>

#include "property_entries.h"

namespace atspi_bridge {

namespace {

// The closing zero byte separates the parts: without it "ab" then "c" would give the same key as
// "a" then "bc". A null part counts as an empty one.
void append_part(std::string* key, const char* part) {
  key->append(part != nullptr ? part : "");
  key->push_back('\0');
}

// The bytes a message takes as sent.
std::size_t wire_size(DBusMessage* message) {
  char* bytes = nullptr;
  int length = 0;
  // The largest size is more than charge() ever has left, so a message that cannot be measured is
  // not kept.
  if (!dbus_message_marshal(message, &bytes, &length)) return SIZE_MAX;
  std::free(bytes);
  return static_cast<std::size_t>(length);
}

}  // namespace

std::string RequestReplies::key_of(const std::string& bus, const std::string& path,
                                   const char* interface, const char* method,
                                   const Arguments& arguments) {
  std::string key;
  key.reserve(bus.size() + path.size() + 64);
  append_part(&key, bus.c_str());
  append_part(&key, path.c_str());
  append_part(&key, interface);
  append_part(&key, method);
  for (const Argument& argument : arguments) {
    // The type goes in front so that the string "1" and the number 1 make different keys.
    key.push_back(static_cast<char>(argument.type));
    append_part(&key, argument.type == DBUS_TYPE_STRING ? argument.text.c_str()
                                                        : std::to_string(argument.bits).c_str());
  }
  return key;
}

bool RequestReplies::find(const std::string& key, Reply* reply) const {
  const auto found = replies_.find(key);
  if (found == replies_.end()) return false;
  DBusMessage* message = found->second.message.get();
  reply->error = dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_ERROR
                     ? error_for_dbus_error(dbus_message_get_error_name(message))
                     : kAXErrorSuccess;
  // The caller shares the kept message through its own reference, which stays valid after clear();
  // it must only read the message, since later finds return the same one.
  reply->message.reset(dbus_message_ref(message));
  reply->property = found->second.property;
  return true;
}

bool RequestReplies::charge(std::size_t bytes) {
  // Written as a subtraction because bytes_ + bytes could wrap round; bytes_ never exceeds the
  // bound, so the difference cannot.
  if (bytes > kKeptReplyBytes - bytes_) return false;
  bytes_ += bytes;
  return true;
}

bool RequestReplies::keep(const std::string& key, DBusMessage* reply) {
  // The key is looked up first, so that a repeated call is not charged twice.
  if (holds(key) || !charge(wire_size(reply))) return false;
  Message copy(dbus_message_copy(reply));
  if (!copy) return false;
  replies_.emplace(key, Kept{std::move(copy), {}});
  return true;
}

void RequestReplies::keep_made(const std::string& key, Message made) {
  if (made && !holds(key)) replies_.emplace(key, Kept{std::move(made), {}});
}

void RequestReplies::keep_properties(const ObjectRef& object, const char* interface,
                                     DBusMessage* reply) {
  DBusMessageIter iter;
  // The charge stands last, so a reply of another shape, or an error, costs nothing.
  if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
      !dbus_message_iter_init(reply, &iter) ||
      dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY ||
      dbus_message_iter_get_element_type(&iter) != DBUS_TYPE_DICT_ENTRY ||
      !charge(wire_size(reply))) {
    return;
  }
  const Message copy(dbus_message_copy(reply));
  if (!copy) return;
  for_each_property(&iter, [&](const char* property, DBusMessageIter* value) {
    if (dbus_message_iter_get_arg_type(value) != DBUS_TYPE_VARIANT) return true;
    // Must match, argument for argument, the key of a lone Get: the interface first, then the
    // property.
    const std::string key = key_of(object.bus, object.path, DBUS_INTERFACE_PROPERTIES, "Get",
                                   {string_argument(interface), string_argument(property)});
    if (!holds(key)) {
      replies_.emplace(key, Kept{Message(dbus_message_ref(copy.get())), property});
    }
    return true;
  });
}

void RequestReplies::clear() {
  replies_.clear();
  bytes_ = 0;
}

}  // namespace atspi_bridge
