// The bounded depth-first walk of the bound window's accessibility tree, in pre-order.
#ifndef KIV_MAC_NATIVE_WALK_H
#define KIV_MAC_NATIVE_WALK_H

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "ax/cf_ref.h"
#include "ax/tree.h"
#include "mac_native/metadata.h"
#include "mac_native/reading.h"

namespace kiv::mac_native {

// Largest depth walked below the window, and the most nodes a walk yields.
inline constexpr std::uint64_t kMaxDepth = 32;
inline constexpr std::size_t kMaxNodes = 512;

// The references the walk has met, by the address of the reference. Each one is kept retained
// while the set lives: a released reference's storage could otherwise be handed to another
// element, which would then be skipped as already met.
class VisitedSet {
 public:
  // Adds the identity of `element` and retains it; false when it was there already.
  bool insert(AXUIElementRef element);

 private:
  std::unordered_set<std::uintptr_t> identities_;
  std::vector<platform_macos::ax::RetainedElement> held_;
};

// Appends the admissible elements of the subtree at `element` (borrowed) to `nodes`, each with
// one retain, its own position as index and `parent` for the first. Reads one attribute at a time.
void walk(AXUIElementRef element, std::int32_t pid, std::uint32_t window, std::uint64_t depth,
          std::optional<std::uint64_t> parent, platform_macos::ax::NodeList& nodes,
          VisitedSet& visited);

// The same by the request's read path.
void walk(AXUIElementRef element, Reading& reading, std::uint64_t depth,
          std::optional<std::uint64_t> parent, platform_macos::ax::NodeList& nodes,
          VisitedSet& visited);

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_WALK_H
