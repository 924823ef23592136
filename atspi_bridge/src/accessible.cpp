#include "accessible.h"

#include <atspi/atspi-constants.h>

#include <cstring>

namespace atspi_bridge {

namespace {

// Reading a reply. Each reader checks the type at the iterator and gives false on anything else,
// so a malformed answer is a failure, never a misread.
bool read_basic(DBusMessageIter* iter, int type, void* out) {
  if (dbus_message_iter_get_arg_type(iter) != type) {
    return false;
  }
  dbus_message_iter_get_basic(iter, out);
  return true;
}

bool read_string(DBusMessageIter* iter, std::string* out) {
  const char* text = nullptr;
  const int type = dbus_message_iter_get_arg_type(iter);
  if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) {
    return false;
  }
  dbus_message_iter_get_basic(iter, &text);
  out->assign(text != nullptr ? text : "");
  return true;
}

// An object reference: a (so) structure of bus name and path.
bool read_object(DBusMessageIter* iter, ObjectRef* out) {
  if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRUCT) {
    return false;
  }
  DBusMessageIter fields;
  dbus_message_iter_recurse(iter, &fields);
  if (!read_string(&fields, &out->bus) || !dbus_message_iter_next(&fields)) {
    return false;
  }
  return read_string(&fields, &out->path);
}

// The first argument of a reply, entered; for a property, the variant's content.
bool first_argument(const Reply& reply, DBusMessageIter* iter) {
  return dbus_message_iter_init(reply.message.get(), iter);
}

bool property_value(const Reply& reply, DBusMessageIter* value) {
  DBusMessageIter iter;
  if (!first_argument(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT) {
    return false;
  }
  dbus_message_iter_recurse(&iter, value);
  return true;
}

Reply accessible_call(const ObjectRef& object, const char* method,
                      const Arguments& arguments = nullptr) {
  return Link::instance().call(object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, method, arguments);
}

void append_int32(DBusMessageIter* iter, std::int32_t value) {
  dbus_int32_t wire = value;
  dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &wire);
}

}  // namespace

ObjectRef desktop() { return ObjectRef{ATSPI_DBUS_NAME_REGISTRY, kApplicationRootPath}; }

AXError get_role(const ObjectRef& object, std::uint32_t* role) {
  Reply reply = accessible_call(object, "GetRole");
  if (reply.error != kAXErrorSuccess) return reply.error;
  DBusMessageIter iter;
  dbus_uint32_t value = 0;
  if (!first_argument(reply, &iter) || !read_basic(&iter, DBUS_TYPE_UINT32, &value)) {
    return kAXErrorFailure;
  }
  *role = value;
  return kAXErrorSuccess;
}

AXError get_accessible_string(const ObjectRef& object, const char* property, std::string* text) {
  Reply reply = Link::instance().get_property(object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, property);
  if (reply.error != kAXErrorSuccess) return reply.error;
  DBusMessageIter value;
  if (!property_value(reply, &value) || !read_string(&value, text)) {
    return kAXErrorFailure;
  }
  return kAXErrorSuccess;
}

AXError get_parent(const ObjectRef& object, ObjectRef* parent) {
  Reply reply = Link::instance().get_property(object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "Parent");
  if (reply.error != kAXErrorSuccess) return reply.error;
  DBusMessageIter value;
  if (!property_value(reply, &value) || !read_object(&value, parent)) {
    return kAXErrorFailure;
  }
  return kAXErrorSuccess;
}

AXError get_children(const ObjectRef& object, std::size_t limit, std::vector<ObjectRef>* children) {
  children->clear();
  Reply count_reply =
      Link::instance().get_property(object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "ChildCount");
  if (count_reply.error != kAXErrorSuccess) return count_reply.error;
  DBusMessageIter value;
  dbus_int32_t count = 0;
  if (!property_value(count_reply, &value) || !read_basic(&value, DBUS_TYPE_INT32, &count)) {
    return kAXErrorFailure;
  }
  if (count <= 0) {
    return kAXErrorSuccess;
  }
  if (static_cast<std::size_t>(count) <= limit) {
    // One round trip for all of them.
    Reply reply = accessible_call(object, "GetChildren");
    if (reply.error != kAXErrorSuccess) return reply.error;
    DBusMessageIter iter;
    if (!first_argument(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) {
      return kAXErrorFailure;
    }
    DBusMessageIter items;
    dbus_message_iter_recurse(&iter, &items);
    while (dbus_message_iter_get_arg_type(&items) != DBUS_TYPE_INVALID &&
           children->size() < limit) {
      ObjectRef child;
      if (!read_object(&items, &child)) return kAXErrorFailure;
      children->push_back(std::move(child));
      dbus_message_iter_next(&items);
    }
    return kAXErrorSuccess;
  }
  // Too many to list whole: the first `limit`, one at a time. A child that has gone meanwhile is
  // passed over.
  for (std::size_t index = 0; index < limit; ++index) {
    Reply reply = accessible_call(object, "GetChildAtIndex", [index](DBusMessageIter* iter) {
      append_int32(iter, static_cast<std::int32_t>(index));
    });
    if (reply.error != kAXErrorSuccess) {
      if (reply.error == kAXErrorInvalidUIElement && index == 0) return reply.error;
      continue;
    }
    DBusMessageIter iter;
    ObjectRef child;
    if (first_argument(reply, &iter) && read_object(&iter, &child) && child.path != kNullPath) {
      children->push_back(std::move(child));
    }
  }
  return kAXErrorSuccess;
}

AXError get_states(const ObjectRef& object, std::uint64_t* states) {
  Reply reply = accessible_call(object, "GetState");
  if (reply.error != kAXErrorSuccess) return reply.error;
  DBusMessageIter iter;
  if (!first_argument(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) {
    return kAXErrorFailure;
  }
  DBusMessageIter words;
  dbus_message_iter_recurse(&iter, &words);
  std::uint64_t mask = 0;
  for (int shift = 0; shift < 64; shift += 32) {
    dbus_uint32_t word = 0;
    if (!read_basic(&words, DBUS_TYPE_UINT32, &word)) return kAXErrorFailure;
    mask |= static_cast<std::uint64_t>(word) << shift;
    dbus_message_iter_next(&words);
  }
  *states = mask;
  return kAXErrorSuccess;
}

AXError get_interfaces(const ObjectRef& object, unsigned* interfaces) {
  Reply reply = accessible_call(object, "GetInterfaces");
  if (reply.error != kAXErrorSuccess) return reply.error;
  DBusMessageIter iter;
  if (!first_argument(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) {
    return kAXErrorFailure;
  }
  static const struct {
    const char* name;
    Interface bit;
  } known[] = {
      {ATSPI_DBUS_INTERFACE_ACTION, kAction},
      {ATSPI_DBUS_INTERFACE_COMPONENT, kComponent},
      {ATSPI_DBUS_INTERFACE_EDITABLE_TEXT, kEditableText},
      {ATSPI_DBUS_INTERFACE_TEXT, kText},
      {ATSPI_DBUS_INTERFACE_VALUE, kValue},
  };
  DBusMessageIter names;
  dbus_message_iter_recurse(&iter, &names);
  unsigned mask = 0;
  std::string name;
  while (read_string(&names, &name)) {
    for (const auto& entry : known) {
      if (name == entry.name) mask |= entry.bit;
    }
    dbus_message_iter_next(&names);
  }
  *interfaces = mask;
  return kAXErrorSuccess;
}

AXError get_extents(const ObjectRef& object, Extents* extents) {
  Reply reply = Link::instance().call(object, ATSPI_DBUS_INTERFACE_COMPONENT, "GetExtents",
                                      [](DBusMessageIter* iter) {
                                        dbus_uint32_t coordinates = ATSPI_COORD_TYPE_SCREEN;
                                        dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT32,
                                                                       &coordinates);
                                      });
  if (reply.error != kAXErrorSuccess) return reply.error;
  DBusMessageIter iter;
  if (!first_argument(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT) {
    return kAXErrorFailure;
  }
  DBusMessageIter fields;
  dbus_message_iter_recurse(&iter, &fields);
  std::int32_t* parts[] = {&extents->x, &extents->y, &extents->width, &extents->height};
  for (std::int32_t* part : parts) {
    dbus_int32_t number = 0;
    if (!read_basic(&fields, DBUS_TYPE_INT32, &number)) return kAXErrorFailure;
    *part = number;
    dbus_message_iter_next(&fields);
  }
  return kAXErrorSuccess;
}

AXError get_text(const ObjectRef& object, std::string* text) {
  Reply count_reply =
      Link::instance().get_property(object, ATSPI_DBUS_INTERFACE_TEXT, "CharacterCount");
  if (count_reply.error != kAXErrorSuccess) return count_reply.error;
  DBusMessageIter value;
  dbus_int32_t count = 0;
  if (!property_value(count_reply, &value) || !read_basic(&value, DBUS_TYPE_INT32, &count)) {
    return kAXErrorFailure;
  }
  if (count <= 0) {
    text->clear();
    return kAXErrorSuccess;
  }
  // -1 asks for the rest of the text; toolkits treat an end past it differently, some badly.
  const std::int32_t end = count <= kTextLimit ? -1 : kTextLimit;
  Reply reply = Link::instance().call(object, ATSPI_DBUS_INTERFACE_TEXT, "GetText",
                                      [end](DBusMessageIter* iter) {
                                        append_int32(iter, 0);
                                        append_int32(iter, end);
                                      });
  if (reply.error != kAXErrorSuccess) return reply.error;
  DBusMessageIter iter;
  if (!first_argument(reply, &iter) || !read_string(&iter, text)) {
    return kAXErrorFailure;
  }
  return kAXErrorSuccess;
}

AXError get_current_value(const ObjectRef& object, double* number) {
  Reply reply = Link::instance().get_property(object, ATSPI_DBUS_INTERFACE_VALUE, "CurrentValue");
  if (reply.error != kAXErrorSuccess) return reply.error;
  DBusMessageIter value;
  if (!property_value(reply, &value) || !read_basic(&value, DBUS_TYPE_DOUBLE, number)) {
    return kAXErrorFailure;
  }
  return kAXErrorSuccess;
}

AXError get_action_names(const ObjectRef& object, std::vector<std::string>* names) {
  names->clear();
  Reply reply = Link::instance().call(object, ATSPI_DBUS_INTERFACE_ACTION, "GetActions");
  if (reply.error != kAXErrorSuccess) return reply.error;
  DBusMessageIter iter;
  if (!first_argument(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) {
    return kAXErrorFailure;
  }
  DBusMessageIter actions;
  dbus_message_iter_recurse(&iter, &actions);
  while (dbus_message_iter_get_arg_type(&actions) == DBUS_TYPE_STRUCT) {
    // (name, description, key binding)
    DBusMessageIter fields;
    dbus_message_iter_recurse(&actions, &fields);
    std::string name;
    if (!read_string(&fields, &name)) return kAXErrorFailure;
    names->push_back(std::move(name));
    dbus_message_iter_next(&actions);
  }
  return kAXErrorSuccess;
}

namespace {

// A call that answers a boolean: true is success, false a failure the target reported.
AXError boolean_answer(const Reply& reply) {
  if (reply.error != kAXErrorSuccess) return reply.error;
  DBusMessageIter iter;
  dbus_bool_t done = FALSE;
  if (!first_argument(reply, &iter) || !read_basic(&iter, DBUS_TYPE_BOOLEAN, &done)) {
    return kAXErrorFailure;
  }
  return done ? kAXErrorSuccess : kAXErrorCannotComplete;
}

}  // namespace

AXError do_action(const ObjectRef& object, std::int32_t index) {
  return boolean_answer(Link::instance().call(
      object, ATSPI_DBUS_INTERFACE_ACTION, "DoAction",
      [index](DBusMessageIter* iter) { append_int32(iter, index); }));
}

AXError set_text_contents(const ObjectRef& object, const std::string& text) {
  return boolean_answer(Link::instance().call(object, ATSPI_DBUS_INTERFACE_EDITABLE_TEXT,
                                              "SetTextContents", [&text](DBusMessageIter* iter) {
                                                const char* bytes = text.c_str();
                                                dbus_message_iter_append_basic(
                                                    iter, DBUS_TYPE_STRING, &bytes);
                                              }));
}

}  // namespace atspi_bridge
