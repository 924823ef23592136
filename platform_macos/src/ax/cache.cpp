#include "cache.h"

#include <functional>

#include "element_cache.h"

namespace platform_macos::ax {

std::size_t CacheKeyHash::operator()(const CacheKey& key) const {
  const std::uint64_t packed =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.pid)) << 32) | key.window;
  return std::hash<std::uint64_t>()(packed);
}

CachedSnapshot::CachedSnapshot(std::vector<RetainedElement> elements)
    : elements_(std::move(elements)) {}

CachedSnapshot::~CachedSnapshot() { release_in_order(); }

CachedSnapshot& CachedSnapshot::operator=(CachedSnapshot&& other) noexcept {
  if (this != &other) {
    release_in_order();
    elements_ = std::move(other.elements_);
    other.elements_.clear();
  }
  return *this;
}

// A dropped snapshot releases its references in list order, as the cache promises; the vector's
// own destructor promises no order, so they are released front to back here.
void CachedSnapshot::release_in_order() {
  for (RetainedElement& element : elements_) {
    element.reset();
  }
  elements_.clear();
}

struct ElementCache::Core {
  dro::core::ElementCacheCore<CacheKey, CachedSnapshot, CacheKeyHash> snapshots;
};

ElementCache::ElementCache() : core_(std::make_unique<Core>()) {}
ElementCache ElementCache::new_() { return ElementCache(); }
ElementCache::ElementCache(ElementCache&&) noexcept = default;
ElementCache& ElementCache::operator=(ElementCache&&) noexcept = default;
ElementCache::~ElementCache() = default;

void ElementCache::update(std::int32_t pid, std::uint32_t window, NodeList& nodes) {
  // Built outside the lock; each stored node's retain moves over, none is added.
  std::vector<RetainedElement> elements;
  elements.reserve(nodes.size());
  for (AXNode& node : nodes) {
    if (node.index) {
      elements.push_back(std::move(node.element));
    }
  }
  core_->snapshots.insert(CacheKey{pid, window}, CachedSnapshot(std::move(elements)));
}

RetainedElement ElementCache::get_element_retained(std::int32_t pid, std::uint32_t window,
                                                   std::uint64_t position) const {
  std::optional<RetainedElement> found = core_->snapshots.with_snapshot(
      CacheKey{pid, window}, [position](const CachedSnapshot& snapshot) {
        if (position >= snapshot.size()) {
          return RetainedElement();
        }
        // Retained under the lock, so a later replacement cannot release it first.
        return RetainedElement::retain(snapshot.at(static_cast<std::size_t>(position)));
      });
  if (!found) {
    return RetainedElement();
  }
  return std::move(*found);
}

}  // namespace platform_macos::ax
