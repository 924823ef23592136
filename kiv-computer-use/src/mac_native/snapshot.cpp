// `snapshot` and `initialize`: the registry is built by the first snapshot that finds the bound
// window; every snapshot then observes each registered element again by position.
#include <utility>

#include "ax/bindings.h"
#include "mac_native/belongs.h"
#include "mac_native/handle.h"
#include "mac_native/request_scope.h"
#include "mac_native/session.h"
#include "mac_native/walk.h"

namespace kiv::mac_native {

namespace ax = platform_macos::ax;
using mac_wire::ErrorCode;
using mac_wire::JsonValue;
using mac_wire::OperationResult;

// Each error return comes before any member is changed, so a failed attempt leaves `initialized_`
// false and the next snapshot starts over.
std::optional<ErrorCode> Session::initialize(Reading& reading) {
  if (!AXIsProcessTrusted()) return ErrorCode::kPermissionRequired;
  const ax::RetainedElement application =
      ax::RetainedElement::adopt(AXUIElementCreateApplication(pid_));
  if (!application) return ErrorCode::kWindowNotFound;
  const std::vector<ax::RetainedElement> windows = ax::copy_ax_windows(application.get());

  ax::NodeList nodes;
  bool walked = false;
  for (const ax::RetainedElement& candidate : windows) {
    if (belongs(candidate.get(), pid_, window_)) {
      walked = true;
      VisitedSet visited;
      walk(candidate.get(), reading, 0, std::nullopt, nodes, visited);
      // Only the first window that belongs is walked, even if a later one would match too.
      break;
    }
  }
  if (!walked) return ErrorCode::kWindowNotFound;

  // The cache takes over every node's retain; a node's position is also its cache position.
  cache_.update(pid_, window_, nodes);
  std::vector<Entry> entries;
  entries.reserve(nodes.size());
  for (const ax::AXNode& node : nodes) {
    // The handle is made once here and stays with the position; the metadata stays empty until a
    // snapshot succeeds.
    entries.push_back(Entry{node.parent, new_handle(), std::nullopt});
  }
  entries_ = std::move(entries);
  children_.assign(entries_.size(), {});
  // Going up through the positions keeps siblings in walk order: parents (none, 0, 1, 1, 0) give
  // children {1, 4} for 0 and {2, 3} for 1.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].parent) children_[static_cast<std::size_t>(*entries_[i].parent)].push_back(i);
  }
  // Set even when the walk yielded no nodes, so an empty registry is final for this session.
  initialized_ = true;
  return std::nullopt;
}

OperationResult Session::snapshot() {
  const RequestScope request;
  if (!AXIsProcessTrusted()) return ErrorCode::kPermissionRequired;
  Reading reading(pid_, window_, read_path_);
  if (!initialized_) {
    if (const std::optional<ErrorCode> failure = initialize(reading)) {
      return *failure;
    }
  }
  // Every element is observed again, also right after the walk that found it.
  std::vector<std::optional<Metadata>> observations(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const ax::RetainedElement element = cache_.get_element_retained(pid_, window_, i);
    if (element) observations[i] = metadata(element.get(), reading);
  }
  // Position 0 is the window element, the first node the walk appends. Without it the snapshot
  // fails before any entry is touched.
  if (observations.empty() || !observations[0]) {
    return ErrorCode::kObservationStale;
  }

  // Filled for all positions before the first node is written, because a parent is written before
  // its children and needs to know which of them were observed.
  std::vector<bool> included(observations.size());
  for (std::size_t i = 0; i < observations.size(); ++i) included[i] = observations[i].has_value();

  JsonValue nodes = JsonValue::array();
  for (std::size_t i = 0; i < observations.size(); ++i) {
    if (observations[i]) nodes.push_back(wire(i, *observations[i], included));
  }
  // Runs last, since `wire` still reads the observations above. An element that was not observed
  // this time loses its earlier metadata here.
  for (std::size_t i = 0; i < observations.size(); ++i) {
    entries_[i].metadata = std::move(observations[i]);
  }

  JsonValue result = JsonValue::object();
  result.add_member("nodes", std::move(nodes));
  add_pid_and_window(result);
  return result;
}

}  // namespace kiv::mac_native
