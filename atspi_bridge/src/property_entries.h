// The entries of a Properties.GetAll answer, a dictionary of names and variants: read when the
// answer is kept (each entry stands for its property's own Get) and again when one property is
// taken from it.
#ifndef ATSPI_BRIDGE_PROPERTY_ENTRIES_H
#define ATSPI_BRIDGE_PROPERTY_ENTRIES_H

#include <dbus/dbus.h>

namespace atspi_bridge {

// Gives `visit(name, value)` each entry of the dictionary at `dictionary` whose name is a string,
// in order, `value` at the entry's value; stops once `visit` answers false. False when
// `dictionary` is no array.
template <typename Visit>
bool for_each_property(DBusMessageIter* dictionary, Visit visit) {
  if (dbus_message_iter_get_arg_type(dictionary) != DBUS_TYPE_ARRAY) return false;
  DBusMessageIter entries;
  dbus_message_iter_recurse(dictionary, &entries);
  for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&entries)) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&entries, &entry);
    const char* name = nullptr;
    if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
    dbus_message_iter_get_basic(&entry, &name);
    if (dbus_message_iter_next(&entry) && !visit(name, &entry)) break;
  }
  return true;
}

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_PROPERTY_ENTRIES_H
