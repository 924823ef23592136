// The applications on the accessibility bus, by process id, and their windows.
#ifndef ATSPI_BRIDGE_APPLICATIONS_H
#define ATSPI_BRIDGE_APPLICATIONS_H

#include <sys/types.h>

#include <vector>

#include "dbus_link.h"

namespace atspi_bridge {

struct RunningApplication {
  ObjectRef root;
  pid_t pid = 0;
};

// Every application the registry lists, in its order, with its pid.
AXError running_applications(std::vector<RunningApplication>* applications);

// The roots of the applications that `pid` runs (usually one): kAXErrorCannotComplete when there
// is none, as macOS answers for a pid that runs no application.
AXError application_roots(pid_t pid, std::vector<ObjectRef>* roots);

// The windows of `pid`: the children of its roots, in AT-SPI order. A toolkit's top-level objects
// are its windows (frames, dialogs, windows, alerts, choosers).
AXError application_windows(pid_t pid, std::vector<ObjectRef>* windows);

// The parent of `object`, asked once within a request (request_context.h).
AXError parent_in_request(const ObjectRef& object, ObjectRef* parent);

// The top-level window that `object` lies in, through the parent chain (one round trip a level,
// none for a level whose window this request already learned). kAXErrorNoValue when the chain
// ends elsewhere or runs longer than 64 levels. `is_itself` is set when `object` is that window.
AXError top_level_window(const ObjectRef& object, ObjectRef* window, bool* is_itself);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_APPLICATIONS_H
