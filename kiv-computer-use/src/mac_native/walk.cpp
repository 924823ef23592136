/*
 * Turns one window's element tree into a flat list of nodes by recursion. An element has to pass
 * the limits, then the identity, membership, equality and metadata tests; if one fails, the call
 * returns without going on to its children. The list and the visited set are shared by the whole
 * recursion, so what one branch adds also limits the next.
 */
#include "mac_native/walk.h"

#include <utility>

#include "ax/bindings.h"
#include "mac_native/belongs.h"
#include "mac_native/metadata.h"

namespace kiv::mac_native {

namespace ax = platform_macos::ax;

bool VisitedSet::insert(AXUIElementRef element) {
  if (!identities_.insert(reinterpret_cast<std::uintptr_t>(element)).second) return false;
  held_.push_back(ax::RetainedElement::retain(element));
  return true;
}

namespace {

// Finds an element that came back under a different reference, which the address test in
// `VisitedSet` cannot recognize.
bool already_listed(AXUIElementRef element, const ax::NodeList& nodes) {
  for (const ax::AXNode& node : nodes) {
    if (CFEqual(node.element.get(), element)) return true;
  }
  return false;
}

}  // namespace

void walk(AXUIElementRef element, std::int32_t pid, std::uint32_t window, std::uint64_t depth,
          std::optional<std::uint64_t> parent, ax::NodeList& nodes, VisitedSet& visited) {
  Reading reading(pid, window, ax::ReadPath::kSingle);
  walk(element, reading, depth, parent, nodes, visited);
}

void walk(AXUIElementRef element, Reading& reading, std::uint64_t depth,
          std::optional<std::uint64_t> parent, ax::NodeList& nodes, VisitedSet& visited) {
  // The window has depth 0, so an element at depth 32 is still taken and one at 33 is not.
  if (depth > kMaxDepth) return;
  if (nodes.size() >= kMaxNodes) return;
  // The reference is remembered and retained here even if a later test refuses the element.
  if (!visited.insert(element)) return;
  ax::AttributeReads reads = reading.reads(element, true);
  if (!belongs(reads, reading)) return;
  if (already_listed(element, nodes)) return;
  // One membership test per element on the batched path; the single path tests it again, as
  // metadata does for any element.
  const bool admitted = reading.path() == ax::ReadPath::kBatched
                            ? metadata_of_member(reads).has_value()
                            : metadata(element, reading).has_value();
  if (!admitted) return;

  // Kept in a local because `nodes` grows during the recursion, while every child needs this same
  // parent position.
  const std::uint64_t position = nodes.size();
  ax::AXNode node;
  node.index = position;
  node.parent = parent;
  node.element = ax::RetainedElement::retain(element);
  nodes.push_back(std::move(node));

  for (const ax::RetainedElement& child : ax::copy_children(reads)) {
    walk(child.get(), reading, depth + 1, position, nodes, visited);
  }
}

}  // namespace kiv::mac_native
