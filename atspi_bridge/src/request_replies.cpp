#include "request_replies.h"

#include <cstdint>
#include <cstdlib>

namespace atspi_bridge {

namespace {

void append_part(std::string* key, const char* part) {
  key->append(part != nullptr ? part : "");
  key->push_back('\0');
}

// The bytes a message takes as sent.
std::size_t wire_size(DBusMessage* message) {
  char* bytes = nullptr;
  int length = 0;
  if (!dbus_message_marshal(message, &bytes, &length)) return SIZE_MAX;
  std::free(bytes);
  return static_cast<std::size_t>(length);
}

// Appends the value at `from` to `to`, containers and all; false for what is not copied (a file
// descriptor) or when memory runs out.
bool copy_value(DBusMessageIter* from, DBusMessageIter* to) {
  const int type = dbus_message_iter_get_arg_type(from);
  if (type == DBUS_TYPE_UNIX_FD) return false;
  if (dbus_type_is_basic(type)) {
    DBusBasicValue value;
    dbus_message_iter_get_basic(from, &value);
    return dbus_message_iter_append_basic(to, type, &value);
  }
  DBusMessageIter inner_from;
  dbus_message_iter_recurse(from, &inner_from);
  // What the container holds, for those whose opening names it: an array's items, a variant's
  // value.
  char* signature = nullptr;
  if (type == DBUS_TYPE_ARRAY) {
    signature = dbus_message_iter_get_signature(from);
  } else if (type == DBUS_TYPE_VARIANT) {
    signature = dbus_message_iter_get_signature(&inner_from);
  }
  const char* contained = nullptr;
  if (signature != nullptr) contained = type == DBUS_TYPE_ARRAY ? signature + 1 : signature;
  DBusMessageIter inner_to;
  bool copied = dbus_message_iter_open_container(to, type, contained, &inner_to);
  if (copied) {
    while (copied && dbus_message_iter_get_arg_type(&inner_from) != DBUS_TYPE_INVALID) {
      copied = copy_value(&inner_from, &inner_to);
      dbus_message_iter_next(&inner_from);
    }
    copied = dbus_message_iter_close_container(to, &inner_to) && copied;
  }
  dbus_free(signature);
  return copied;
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
    key.push_back(static_cast<char>(argument.type));
    append_part(&key, argument.type == DBUS_TYPE_STRING ? argument.text.c_str()
                                                        : std::to_string(argument.bits).c_str());
  }
  return key;
}

Message RequestReplies::find(const std::string& key) const {
  const auto found = replies_.find(key);
  if (found == replies_.end()) return nullptr;
  return Message(dbus_message_ref(found->second.get()));
}

void RequestReplies::keep(const std::string& key, DBusMessage* reply) {
  if (holds(key)) return;
  const std::size_t size = wire_size(reply);
  if (size > kKeptReplyBytes - bytes_) return;
  Message copy(dbus_message_copy(reply));
  if (!copy) return;
  bytes_ += size;
  replies_.emplace(key, std::move(copy));
}

void RequestReplies::keep_properties(const ObjectRef& object, const char* interface,
                                     DBusMessage* reply) {
  DBusMessageIter iter;
  if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
      !dbus_message_iter_init(reply, &iter) ||
      dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY ||
      dbus_message_iter_get_element_type(&iter) != DBUS_TYPE_DICT_ENTRY) {
    return;
  }
  DBusMessageIter entries;
  dbus_message_iter_recurse(&iter, &entries);
  for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&entries)) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&entries, &entry);
    const char* property = nullptr;
    if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
    dbus_message_iter_get_basic(&entry, &property);
    if (!dbus_message_iter_next(&entry) ||
        dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) {
      continue;
    }
    const std::string key = key_of(object.bus, object.path, DBUS_INTERFACE_PROPERTIES, "Get",
                                   {string_argument(interface), string_argument(property)});
    if (holds(key)) continue;
    Message answer(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
    DBusMessageIter append;
    if (!answer) continue;
    dbus_message_iter_init_append(answer.get(), &append);
    if (copy_value(&entry, &append)) keep(key, answer.get());
  }
}

void RequestReplies::clear() {
  replies_.clear();
  bytes_ = 0;
}

}  // namespace atspi_bridge
