// ElementCache: the element references that a walk found, retained, under (process id, window id),
// handed out again by position with a fresh retain.
#ifndef PLATFORM_MACOS_AX_CACHE_H
#define PLATFORM_MACOS_AX_CACHE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cf_ref.h"
#include "tree.h"

namespace platform_macos::ax {

struct CacheKey {
  std::int32_t pid;
  std::uint32_t window;
  bool operator==(const CacheKey& other) const {
    return pid == other.pid && window == other.window;
  }
};

struct CacheKeyHash {
  std::size_t operator()(const CacheKey& key) const;
};

// The element references of one node list, each with one retain; released in list order on drop.
class CachedSnapshot {
 public:
  explicit CachedSnapshot(std::vector<RetainedElement> elements);
  ~CachedSnapshot();
  CachedSnapshot(CachedSnapshot&&) noexcept = default;
  CachedSnapshot& operator=(CachedSnapshot&&) noexcept;
  CachedSnapshot(const CachedSnapshot&) = delete;
  CachedSnapshot& operator=(const CachedSnapshot&) = delete;

  std::size_t size() const { return elements_.size(); }
  // Borrowed: the snapshot keeps its retain.
  CF_RETURNS_NOT_RETAINED AXUIElementRef at(std::size_t position) const {
    return elements_[position].get();
  }

 private:
  void release_in_order();
  std::vector<RetainedElement> elements_;
};

class ElementCache {
 public:
  // An empty cache ("new" in the design; a keyword in C++).
  static ElementCache new_();

  ElementCache(ElementCache&&) noexcept;
  ElementCache& operator=(ElementCache&&) noexcept;
  ~ElementCache();

  // Takes over the retain of the element of every node that has an index, in node order, and stores
  // the list under (pid, window), replacing (and releasing) a list stored there before. The nodes'
  // holders are left empty.
  void update(std::int32_t pid, std::uint32_t window, NodeList& nodes);

  // A freshly retained reference to the element at `position`; empty when no list is stored under
  // the key or `position` is out of range.
  RetainedElement get_element_retained(std::int32_t pid, std::uint32_t window,
                                       std::uint64_t position) const;

 private:
  struct Core;
  ElementCache();
  std::unique_ptr<Core> core_;
};

}  // namespace platform_macos::ax

#endif  // PLATFORM_MACOS_AX_CACHE_H
