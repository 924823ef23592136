// ElementCacheCore: a map from keys to values behind one mutex, without size limit or expiry.
// It knows nothing of what it stores; the accessibility layer instantiates it for element lists.
#ifndef DRO_DRIVER_CORE_ELEMENT_CACHE_H
#define DRO_DRIVER_CORE_ELEMENT_CACHE_H

#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace dro::core {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class ElementCacheCore {
 public:
  // Stores `value` under `key`. A value already stored under an equal key is replaced and dropped
  // before the lock is released, so no reader sees it half gone.
  void insert(Key key, Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = map_.find(key);
    if (found == map_.end()) {
      map_.emplace(std::move(key), std::move(value));
      return;
    }
    // Declared after the lock, so destroyed before it is released. (The parameter itself may be
    // destroyed only after return, so it must not be left holding the old value.)
    [[maybe_unused]] Value replaced = std::exchange(found->second, std::move(value));
  }

  // Calls `reader` once with the value stored under `key`, holding the lock while it runs, and
  // gives its result; none (and `reader` not called) when nothing is stored under `key`. The lock
  // is not re-entrant: `reader` must not call back into this cache.
  template <typename Reader>
  auto with_snapshot(const Key& key, Reader&& reader) const
      -> std::optional<std::invoke_result_t<Reader&, const Value&>> {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = map_.find(key);
    if (found == map_.end()) {
      return std::nullopt;
    }
    return reader(static_cast<const Value&>(found->second));
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<Key, Value, Hash> map_;
};

}  // namespace dro::core

#endif  // DRO_DRIVER_CORE_ELEMENT_CACHE_H
