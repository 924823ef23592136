#include "applications.h"

#include "accessible.h"

namespace atspi_bridge {

namespace {

// More applications than any desktop runs; a registry that lists more is not believed further.
constexpr std::size_t kApplicationsLimit = 4096;
constexpr int kParentChainLimit = 64;

}  // namespace

AXError running_applications(std::vector<RunningApplication>* applications) {
  applications->clear();
  std::vector<ObjectRef> roots;
  if (const AXError code = get_children(desktop(), kApplicationsLimit, &roots)) {
    return code == kAXErrorInvalidUIElement ? kAXErrorCannotComplete : code;
  }
  for (ObjectRef& root : roots) {
    pid_t pid = 0;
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
    if (get_children(root, kChildrenLimit, &children) == kAXErrorSuccess) {
      for (ObjectRef& child : children) windows->push_back(std::move(child));
    }
  }
  return kAXErrorSuccess;
}

AXError top_level_window(const ObjectRef& object, ObjectRef* window, bool* is_itself) {
  ObjectRef current = object;
  for (int level = 0; level < kParentChainLimit; ++level) {
    if (current.path == kApplicationRootPath) {
      return kAXErrorNoValue;  // an application, not a window
    }
    ObjectRef parent;
    if (const AXError code = get_parent(current, &parent)) {
      return code;
    }
    if (parent.path == kApplicationRootPath) {
      *window = current;
      *is_itself = level == 0;
      return kAXErrorSuccess;
    }
    if (parent.path == kNullPath || parent.bus.empty()) {
      return kAXErrorNoValue;
    }
    current = std::move(parent);
  }
  return kAXErrorNoValue;
}

}  // namespace atspi_bridge
