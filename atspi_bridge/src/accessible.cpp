/*
 * Sends AT-SPI method calls and property reads through Link and decodes the D-Bus replies into
 * plain C++ values. Reads pass through read_answer, directly or by way of read_property, which
 * hands on the reply's own error and turns a payload of the wrong shape into kAXErrorFailure.
 * Requests that change the target go out through call_once, and those that answer a boolean are
 * judged by boolean_answer. Nothing is kept here between calls. Some functions write straight into
 * the caller's output while decoding, so an output is meaningful only after kAXErrorSuccess.
 */
#include "accessible.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <string>

#include "property_entries.h"

namespace atspi_bridge {

namespace {

// Reading a reply. Each reader checks the type at the iterator and gives false on anything else,
// so a malformed answer is a failure, never a misread.
bool read_basic(DBusMessageIter* iter, int type, void* out) {
  // Past the last argument libdbus reports DBUS_TYPE_INVALID, so a reply with too few arguments
  // fails here too. `out` must point to the C type that matches `type`, because libdbus writes
  // that type's full width without knowing the size of the target.
  if (dbus_message_iter_get_arg_type(iter) != type) {
    return false;
  }
  dbus_message_iter_get_basic(iter, out);
  return true;
}

// Takes an object path as well as a string, since the second field of an object reference has the
// path type. The text is copied because the pointer libdbus gives belongs to the message and dies
// with it.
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

bool read_int32(DBusMessageIter* iter, std::int32_t* out) {
  dbus_int32_t value = 0;
  if (!read_basic(iter, DBUS_TYPE_INT32, &value)) return false;
  *out = value;
  return true;
}

// An object reference: a (so) structure of bus name and path.
bool read_object(DBusMessageIter* iter, ObjectRef* out) {
  if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRUCT) {
    return false;
  }
  DBusMessageIter fields;
  dbus_message_iter_recurse(iter, &fields);
  // dbus_message_iter_next gives false when there is no second field, so a one-field structure is
  // refused. By then `out->bus` has already been overwritten.
  if (!read_string(&fields, &out->bus) || !dbus_message_iter_next(&fields)) {
    return false;
  }
  return read_string(&fields, &out->path);
}

// Calls `read` on each item of the array at `iter`, in order, until it gives false.
template <typename Read>
bool read_array(DBusMessageIter* iter, Read read) {
  if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_ARRAY) {
    return false;
  }
  DBusMessageIter items;
  dbus_message_iter_recurse(iter, &items);
  // An empty array shows DBUS_TYPE_INVALID at once, so `read` is not called and the result is
  // true: no items is a valid answer. When `read` refuses an item, whatever it stored for earlier
  // items stays with the caller.
  while (dbus_message_iter_get_arg_type(&items) != DBUS_TYPE_INVALID) {
    if (!read(&items)) return false;
    dbus_message_iter_next(&items);
  }
  return true;
}

// The answer of a call: its error, or what `read` makes of its first argument.
template <typename Read>
AXError read_answer(const Reply& reply, Read read) {
  // The error comes first, so a failed call keeps its own code and its message is not looked at. A
  // reply without arguments makes dbus_message_iter_init false and ends as kAXErrorFailure, just
  // like a refused read.
  if (reply.error != kAXErrorSuccess) return reply.error;
  DBusMessageIter iter;
  return dbus_message_iter_init(reply.message.get(), &iter) && read(&iter) ? kAXErrorSuccess
                                                                           : kAXErrorFailure;
}

// Moves `iter`, at the dictionary of a GetAll answer, to the value of the entry named `name`
// (the first one so named, as the answer was kept).
bool find_entry(DBusMessageIter* iter, const std::string& name) {
  // The callback gives true to go on to the next entry and false to stop at the match. Without a
  // match `iter` is not assigned here, and the caller must give up on false.
  bool found = false;
  for_each_property(iter, [&](const char* key, DBusMessageIter* value) {
    if (name != key) return true;
    *iter = *value;
    found = true;
    return false;
  });
  return found;
}

// A property: its error, or what `read` makes of the variant's content.
template <typename Read>
AXError read_property(const ObjectRef& object, const char* interface, const char* property,
                      Read read) {
  // `reply` has to outlive the decoding, since the iterators point into its message.
  const Reply reply = Link::instance().get_property(object, interface, property);
  return read_answer(reply, [&read, &reply](DBusMessageIter* iter) {
    // A non-empty `reply.property` marks a whole GetAll dictionary, in which the entry must be
    // found first. Otherwise the first argument is already the variant. Both ways meet at the
    // variant check below.
    if (!reply.property.empty() && !find_entry(iter, reply.property)) return false;
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_VARIANT) return false;
    DBusMessageIter value;
    dbus_message_iter_recurse(iter, &value);
    return read(&value);
  });
}

Reply accessible_call(const ObjectRef& object, const char* method,
                      const Arguments& arguments = {}) {
  return Link::instance().call(object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, method, arguments);
}

// A call that answers a boolean: true is success, false a failure the target reported.
AXError boolean_answer(const Reply& reply) {
  // A D-Bus boolean is four bytes wide, so it is read into dbus_bool_t; a C++ bool would be
  // overrun.
  dbus_bool_t done = FALSE;
  const AXError code = read_answer(
      reply, [&done](DBusMessageIter* iter) { return read_basic(iter, DBUS_TYPE_BOOLEAN, &done); });
  if (code != kAXErrorSuccess) return code;
  // A refusal by the target gives kAXErrorCannotComplete, which keeps it apart from the
  // kAXErrorFailure of an answer that is no boolean.
  return done ? kAXErrorSuccess : kAXErrorCannotComplete;
}

}  // namespace

ObjectRef desktop() { return ObjectRef{ATSPI_DBUS_NAME_REGISTRY, kApplicationRootPath}; }

AXError get_role(const ObjectRef& object, std::uint32_t* role) {
  // The number goes through a local, so `*role` is untouched unless the reply really holds a
  // UINT32.
  return read_answer(accessible_call(object, "GetRole"), [role](DBusMessageIter* iter) {
    dbus_uint32_t value = 0;
    if (!read_basic(iter, DBUS_TYPE_UINT32, &value)) return false;
    *role = value;
    return true;
  });
}

AXError get_accessible_string(const ObjectRef& object, const char* property, std::string* text) {
  return read_property(object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, property,
                       [text](DBusMessageIter* value) { return read_string(value, text); });
}

AXError get_parent(const ObjectRef& object, ObjectRef* parent) {
  return read_property(object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "Parent",
                       [parent](DBusMessageIter* value) { return read_object(value, parent); });
}

AXError get_children(const ObjectRef& object, std::size_t limit, std::vector<ObjectRef>* children) {
  children->clear();
  std::int32_t count = 0;
  // kAXErrorSuccess is zero, so the condition is true just for an error. The same form is used
  // throughout.
  if (const AXError code =
          read_property(object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "ChildCount",
                        [&count](DBusMessageIter* value) { return read_int32(value, &count); })) {
    return code;
  }
  // This must come before the cast below: a count of -1 would become a huge std::size_t and send
  // the code into the one-by-one loop.
  if (count <= 0) {
    return kAXErrorSuccess;
  }
  // With a limit of 1024, a count of 1024 still takes the single GetChildren call, while 1025
  // leads to 1024 GetChildAtIndex calls.
  if (static_cast<std::size_t>(count) <= limit) {
    // One round trip for all of them (at most `limit`, should more have come meanwhile).
    return read_answer(accessible_call(object, "GetChildren"), [&](DBusMessageIter* iter) {
      return read_array(iter, [&](DBusMessageIter* item) {
        ObjectRef child;
        if (!read_object(item, &child)) return false;
        // Items past the limit are still decoded, though not kept, so a malformed one there fails
        // the whole read.
        if (children->size() < limit) children->push_back(std::move(child));
        return true;
      });
    });
  }
  // Too many to list whole: the first `limit`, one at a time. A child that has gone meanwhile is
  // passed over.
  for (std::size_t index = 0; index < limit; ++index) {
    ObjectRef child;
    const AXError code =
        read_answer(accessible_call(object, "GetChildAtIndex",
                                    {int32_argument(static_cast<std::int32_t>(index))}),
                    [&child](DBusMessageIter* iter) { return read_object(iter, &child); });
    if (code == kAXErrorInvalidUIElement && index == 0) return code;  // the parent itself has gone
    // Other errors are skipped as well, so success may come with fewer than `limit` children, and
    // a child's place in the list need not equal its index in the parent.
    if (code == kAXErrorSuccess && child.path != kNullPath) children->push_back(std::move(child));
  }
  return kAXErrorSuccess;
}

AXError get_states(const ObjectRef& object, std::uint64_t* states) {
  return read_answer(accessible_call(object, "GetState"), [states](DBusMessageIter* iter) {
    // 32-bit words, the low one first; the states defined fill two (words past them are passed
    // over).
    std::uint64_t mask = 0;
    // Words 0x00001000 and 0x00000001 give bit 12 from the first and bit 32 from the second, a
    // mask of 0x100001000.
    int shift = 0;
    const bool read = read_array(iter, [&](DBusMessageIter* word) {
      dbus_uint32_t bits = 0;
      if (!read_basic(word, DBUS_TYPE_UINT32, &bits)) return false;
      // Shifting a 64-bit value by 64 or more is undefined, so the guard must stay even though
      // later words are of no interest.
      if (shift < 64) mask |= static_cast<std::uint64_t>(bits) << shift;
      shift += 32;
      return true;
    });
    // `shift` is 32 times the number of words read, so fewer than two words is a failure and
    // `*states` keeps its old value.
    if (!read || shift < 64) return false;
    *states = mask;
    return true;
  });
}

AXError get_interfaces(const ObjectRef& object, unsigned* interfaces) {
  static const struct {
    const char* name;
    Interface bit;
  } known[] = {
      {ATSPI_DBUS_INTERFACE_ACTION, kAction},
      {ATSPI_DBUS_INTERFACE_COLLECTION, kCollection},
      {ATSPI_DBUS_INTERFACE_COMPONENT, kComponent},
      {ATSPI_DBUS_INTERFACE_EDITABLE_TEXT, kEditableText},
      {ATSPI_DBUS_INTERFACE_TEXT, kText},
      {ATSPI_DBUS_INTERFACE_VALUE, kValue},
  };
  // Gathered in a local and handed over only on success. A name missing from the table adds
  // nothing, and a repeated one sets the same bit again.
  unsigned mask = 0;
  const AXError code =
      read_answer(accessible_call(object, "GetInterfaces"), [&mask](DBusMessageIter* iter) {
        return read_array(iter, [&mask](DBusMessageIter* item) {
          std::string name;
          if (!read_string(item, &name)) return false;
          for (const auto& entry : known) {
            if (name == entry.name) mask |= entry.bit;
          }
          return true;
        });
      });
  if (code == kAXErrorSuccess) *interfaces = mask;
  return code;
}

AXError get_extents(const ObjectRef& object, Extents* extents) {
  const Reply reply = Link::instance().call(object, ATSPI_DBUS_INTERFACE_COMPONENT, "GetExtents",
                                            {uint32_argument(ATSPI_COORD_TYPE_SCREEN)});
  return read_answer(reply, [extents](DBusMessageIter* iter) {
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRUCT) return false;
    DBusMessageIter fields;
    dbus_message_iter_recurse(iter, &fields);
    // The order of this list is the order of the fields on the wire. The result of
    // dbus_message_iter_next can be ignored: after a missing field the next read_int32 fails, and
    // after the fourth there is nothing more to read.
    for (std::int32_t* part : {&extents->x, &extents->y, &extents->width, &extents->height}) {
      if (!read_int32(&fields, part)) return false;
      dbus_message_iter_next(&fields);
    }
    return true;
  });
}

AXError get_text(const ObjectRef& object, std::string* text) {
  // GTK and Chromium cut an end past the text to the text: one call.
  std::int32_t end = kTextLimit;
  if (!Link::instance().is_known_toolkit(object.bus)) {
    // Elsewhere the count first, then the text to its very end: Qt answers an end past the text
    // with nothing (its text edits, its labels), and GTK 4 answers the end -1 with nothing.
    std::int32_t count = 0;
    // This costs a second round trip, and an error here, such as a failed CharacterCount read,
    // ends the whole read.
    if (const AXError code = get_character_count(object, &count)) {
      return code;
    }
    if (count <= 0) {
      text->clear();
      return kAXErrorSuccess;
    }
    // A count of 12 asks for 0 to 12, and a count of 10000 for 0 to 4096.
    end = std::min(count, kTextLimit);
  }
  const Reply reply = Link::instance().call(object, ATSPI_DBUS_INTERFACE_TEXT, "GetText",
                                            {int32_argument(0), int32_argument(end)});
  return read_answer(reply, [text](DBusMessageIter* iter) { return read_string(iter, text); });
}

AXError get_current_value(const ObjectRef& object, double* number) {
  // The double is written directly to the caller, which works because DBUS_TYPE_DOUBLE and a C++
  // double have the same eight-byte form. Another numeric type in the variant is refused, not
  // converted.
  return read_property(
      object, ATSPI_DBUS_INTERFACE_VALUE, "CurrentValue",
      [number](DBusMessageIter* value) { return read_basic(value, DBUS_TYPE_DOUBLE, number); });
}

AXError get_action_count(const ObjectRef& object, std::int32_t* count) {
  return read_property(object, ATSPI_DBUS_INTERFACE_ACTION, "NActions",
                       [count](DBusMessageIter* value) { return read_int32(value, count); });
}

// `index` counts from 0 up to, but not including, the count from get_action_count, and is the same
// index that do_action takes.
AXError get_action_name(const ObjectRef& object, std::int32_t index, std::string* name) {
  return read_answer(Link::instance().call(object, ATSPI_DBUS_INTERFACE_ACTION, "GetName",
                                           {int32_argument(index)}),
                     [name](DBusMessageIter* iter) { return read_string(iter, name); });
}

AXError do_action(const ObjectRef& object, std::int32_t index) {
  return boolean_answer(Link::instance().call_once(object, ATSPI_DBUS_INTERFACE_ACTION, "DoAction",
                                                   {int32_argument(index)}));
}

AXError set_text_contents(const ObjectRef& object, const std::string& text) {
  // `text` must be valid UTF-8 without a NUL character, as D-Bus demands of a string. Callers have
  // to check this beforehand, as set_attribute does for NUL.
  return boolean_answer(Link::instance().call_once(object, ATSPI_DBUS_INTERFACE_EDITABLE_TEXT,
                                                   "SetTextContents", {string_argument(text)}));
}

AXError grab_focus(const ObjectRef& object) {
  return boolean_answer(
      Link::instance().call_once(object, ATSPI_DBUS_INTERFACE_COMPONENT, "GrabFocus", {}));
}

AXError generate_keyboard_event(std::int32_t keycode, const std::string& text,
                                AtspiKeySynthType type) {
  // Goes to the registry and names no target object, so the caller must see to it that the right
  // one has the focus.
  const Reply reply =
      Link::instance().call_once(ObjectRef{ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_DEC},
                                 ATSPI_DBUS_INTERFACE_DEC, "GenerateKeyboardEvent",
                                 {int32_argument(keycode), string_argument(text),
                                  uint32_argument(static_cast<std::uint32_t>(type))});
  // The body of the reply is not read: success says that the call came back without an error, not
  // that a key had any effect.
  return reply.error;
}

AXError get_character_count(const ObjectRef& object, std::int32_t* count) {
  return read_property(object, ATSPI_DBUS_INTERFACE_TEXT, "CharacterCount",
                       [count](DBusMessageIter* value) { return read_int32(value, count); });
}

AXError get_text_selection(const ObjectRef& object, TextSelection* selection) {
  *selection = TextSelection{};
  if (const AXError code =
          read_answer(Link::instance().call(object, ATSPI_DBUS_INTERFACE_TEXT, "GetNSelections"),
                      [selection](DBusMessageIter* iter) {
                        // Written in place, so after an error further down the structure may be
                        // partly filled.
                        return read_int32(iter, &selection->selections);
                      })) {
    return code;
  }
  // With no selection the second call is left out, and `start` and `end` keep the 0 set by the
  // reset.
  if (selection->selections > 0) {
    if (const AXError code = read_answer(Link::instance().call(object, ATSPI_DBUS_INTERFACE_TEXT,
                                                               "GetSelection", {int32_argument(0)}),
                                         [selection](DBusMessageIter* iter) {
                                           // GetSelection answers two separate arguments, not a
                                           // structure, so the step is taken on the message's own
                                           // iterator. The && keeps the order: start, step, end.
                                           return read_int32(iter, &selection->start) &&
                                                  dbus_message_iter_next(iter) &&
                                                  read_int32(iter, &selection->end);
                                         })) {
      return code;
    }
  }
  // The caret is asked for with or without a selection. These are separate round trips, so a text
  // being edited may change between the selection and the caret.
  return read_property(
      object, ATSPI_DBUS_INTERFACE_TEXT, "CaretOffset",
      [selection](DBusMessageIter* value) { return read_int32(value, &selection->caret); });
}

AXError select_text(const ObjectRef& object, bool replace_first, std::int32_t start,
                    std::int32_t end) {
  // The two methods differ in arguments: for the range 2 to 5, SetSelection gets (0, 2, 5), with
  // the selection's number first, and AddSelection gets just (2, 5). The name and the list must
  // change together.
  return boolean_answer(Link::instance().call_once(
      object, ATSPI_DBUS_INTERFACE_TEXT, replace_first ? "SetSelection" : "AddSelection",
      replace_first ? Arguments{int32_argument(0), int32_argument(start), int32_argument(end)}
                    : Arguments{int32_argument(start), int32_argument(end)}));
}

}  // namespace atspi_bridge
