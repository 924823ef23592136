// How one request reads the elements of the bound window: the session's process, window and read
// path, the names that its batch reads ask for, and what it has found out about membership. A
// Reading lives for one request only: the desktop may change between requests, so nothing it
// learned is kept for the next.
#ifndef KIV_MAC_NATIVE_READING_H
#define KIV_MAC_NATIVE_READING_H

#include <cstdint>
#include <optional>

#include "ax/attribute_reads.h"
#include "ax/cf_ref.h"

namespace kiv::mac_native {

class Reading {
 public:
  Reading(std::int32_t pid, std::uint32_t window, platform_macos::ax::ReadPath path);

  std::int32_t pid() const { return pid_; }
  std::uint32_t window() const { return window_; }
  platform_macos::ax::ReadPath path() const { return path_; }

  // The reads of one element for one observation; with AXChildren among the batch's names for
  // the walk, which goes on to the element's children.
  platform_macos::ax::AttributeReads reads(AXUIElementRef element, bool with_children);

  // On the batched path, the window element that an AXWindow attribute named and that proved to be
  // the bound window: within the request, an AXWindow equal to it (CFEqual, which asks nobody)
  // needs no window-id request of its own. Empty on the single path, which asks every time.
  CF_RETURNS_NOT_RETAINED AXUIElementRef bound_window() const { return bound_window_.get(); }
  void found_bound_window(platform_macos::ax::RetainedElement window);

 private:
  std::int32_t pid_;
  std::uint32_t window_;
  platform_macos::ax::ReadPath path_;
  // The batch names, made at most once per request, on the batched path.
  std::optional<platform_macos::ax::AttributeNames> observe_names_;
  std::optional<platform_macos::ax::AttributeNames> walk_names_;
  platform_macos::ax::RetainedElement bound_window_;
};

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_READING_H
