// AXNode: one element admitted by the window walk.
#ifndef PLATFORM_MACOS_AX_TREE_H
#define PLATFORM_MACOS_AX_TREE_H

#include <cstdint>
#include <optional>
#include <vector>

#include "cf_ref.h"

namespace platform_macos::ax {

struct AXNode {
  // Position in the element list that the cache stores for the node list; unset: not stored.
  std::optional<std::uint64_t> index;
  // Position of the parent node in the same list; unset for the node the walk started from.
  std::optional<std::uint64_t> parent;
  // The element, with one retain. The element cache takes it over (ElementCache::update); a node
  // list dropped before that releases it.
  RetainedElement element;
};

using NodeList = std::vector<AXNode>;

}  // namespace platform_macos::ax

#endif  // PLATFORM_MACOS_AX_TREE_H
