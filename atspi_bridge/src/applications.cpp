/*
 * Finds applications by asking the registry for its children and matching each one's bus name to a
 * process id, then takes the children of the matching roots as windows. In the other direction it
 * climbs from an object through its parents to the window that holds it. The climb shares parents
 * and windows already found through the current RequestContext, while the listings ask the bus
 * anew.
 */
#include "applications.h"

#include "accessible.h"
#include "request_context.h"

namespace atspi_bridge {

namespace {

// More applications than any desktop runs; a registry that lists more is not believed further.
constexpr std::size_t kApplicationsLimit = 4096;
// Also ends the climb when a toolkit reports parents that form a loop.
constexpr int kParentChainLimit = 64;

}  // namespace

AXError running_applications(std::vector<RunningApplication>* applications) {
  applications->clear();
  std::vector<ObjectRef> roots;
  if (const AXError code = get_children(desktop(), kApplicationsLimit, &roots)) {
    // The invalid element would be the desktop, not one the caller passed in, so the code is
    // changed.
    return code == kAXErrorInvalidUIElement ? kAXErrorCannotComplete : code;
  }
  for (ObjectRef& root : roots) {
    pid_t pid = 0;
    // An application whose pid cannot be had, for instance because it has just quit, is left out
    // without failing the list.
    if (Link::instance().pid_of(root.bus, &pid) == kAXErrorSuccess) {
      applications->push_back(RunningApplication{std::move(root), pid});
    }
  }
  return kAXErrorSuccess;
}

AXError application_roots(pid_t pid, std::vector<ObjectRef>* roots) {
  roots->clear();
  std::vector<RunningApplication> applications;
  if (const AXError code = running_applications(&applications)) {
    return code;
  }
  for (RunningApplication& application : applications) {
    if (application.pid == pid) roots->push_back(std::move(application.root));
  }
  return roots->empty() ? kAXErrorCannotComplete : kAXErrorSuccess;
}

AXError application_windows(pid_t pid, std::vector<ObjectRef>* windows) {
  windows->clear();
  std::vector<ObjectRef> roots;
  if (const AXError code = application_roots(pid, &roots)) {
    return code;
  }
  for (const ObjectRef& root : roots) {
    std::vector<ObjectRef> children;
    // A root that fails to answer is skipped, so success can come with an empty list.
    if (get_children(root, kChildrenLimit, &children) == kAXErrorSuccess) {
      for (ObjectRef& child : children) windows->push_back(std::move(child));
    }
  }
  return kAXErrorSuccess;
}

AXError parent_in_request(const ObjectRef& object, ObjectRef* parent) {
  RequestContext& request = RequestContext::current();
  if (const ObjectRef* known = request.known_parent(object)) {
    *parent = *known;
    return kAXErrorSuccess;
  }
  if (const AXError code = get_parent(object, parent)) {
    return code;
  }
  request.learn_parent(object, *parent);
  return kAXErrorSuccess;
}

AXError top_level_window(const ObjectRef& object, ObjectRef* window, bool* is_itself) {
  RequestContext& request = RequestContext::current();
  // Every object climbed through lies in the window the climb ends at.
  std::vector<ObjectRef> climbed;
  std::optional<ObjectRef> found;
  ObjectRef current = object;
  int level = 0;
  for (; level < kParentChainLimit; ++level) {
    // A null pointer means not yet learned; a pointer to an empty optional means learned to lie in
    // no window, which ends the climb too.
    if (const std::optional<ObjectRef>* known = request.known_window(current)) {
      found = *known;
      break;
    }
    if (current.path == kApplicationRootPath) {
      break;  // an application, not a window
    }
    ObjectRef parent;
    if (const AXError code = parent_in_request(current, &parent)) {
      return code;
    }
    // Copied before `current` is moved on. For button, panel, frame, root, `climbed` ends as
    // button, panel and frame, and `found` is the frame.
    climbed.push_back(current);
    if (parent.path == kApplicationRootPath) {
      found = current;
      break;
    }
    if (parent.path == kNullPath || parent.bus.empty()) {
      break;
    }
    current = std::move(parent);
  }
  // At the limit the chain's real end is unknown, so nothing is learned; otherwise even an empty
  // result is stored.
  if (level < kParentChainLimit) {
    for (const ObjectRef& passed : climbed) request.learn_window(passed, found);
  }
  if (!found) {
    return kAXErrorNoValue;
  }
  *window = *found;
  *is_itself = *found == object;
  return kAXErrorSuccess;
}

}  // namespace atspi_bridge
