// What a window's Collection tells of all the objects below it at once: their roles and the
// interfaces the bridge uses, from org.a11y.atspi.Collection.GetMatches (which GTK 3's and
// Chromium's accessibility offer; GTK 4 and Qt have none). Sixteen queries sent together, each
// for the objects that match one rule: all of them; those whose role is not 0 nor past the roles
// a rule can name; those whose role has bit n set (eight queries, so the role is the bits); those
// with each interface (six). Used only where the window holds no more objects than one request
// reads ahead, so that sixteen walks of it in the application cost less than the role and
// interfaces read of each object.
//
// The answers are hostile input and are checked: every object must be the window's application's
// and among all of them, and no answer may reach the count asked for (which would mean it was
// cut); otherwise nothing is used, and each object's role and interfaces are read alone. The roles
// are kept for the request as answers of GetRole; the interfaces are what the objects are, kept as
// Link::interfaces_of keeps them.
#ifndef ATSPI_BRIDGE_BULK_READS_H
#define ATSPI_BRIDGE_BULK_READS_H

#include "dbus_link.h"

namespace atspi_bridge {

void read_in_bulk(const ObjectRef& window);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_BULK_READS_H
