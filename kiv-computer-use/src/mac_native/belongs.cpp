/*
 * Decides membership in steps that stop at the first answer: type and process, the element's own
 * window id, then its window attribute. The overload without a Reading makes one for a single
 * call, while the other leaves the bound window it finds in the caller's Reading for later
 * elements.
 */
#include "mac_native/belongs.h"

#include <optional>
#include <utility>

#include "ax/ax_names.h"
#include "ax/bindings.h"

namespace kiv::mac_native {

namespace ax = platform_macos::ax;

bool belongs(AXUIElementRef element, std::int32_t pid, std::uint32_t window) {
  ax::AttributeReads reads(element);
  Reading reading(pid, window, ax::ReadPath::kSingle);
  return belongs(reads, reading);
}

bool belongs(ax::AttributeReads& reads, Reading& reading) {
  const AXUIElementRef element = reads.element();
  if (element == nullptr) return false;
  if (CFGetTypeID(element) != AXUIElementGetTypeID()) return false;
  pid_t element_pid = 0;
  if (AXUIElementGetPid(element, &element_pid) != kAXErrorSuccess || element_pid != reading.pid()) {
    return false;
  }
  // A missing or different id does not reject the element yet; its window attribute can still
  // match.
  const std::optional<std::uint32_t> own_window = ax::ax_get_window_id(element);
  if (own_window && *own_window == reading.window()) return true;
  // copy_element_attr gives only element values; anything else has been released already.
  ax::RetainedElement window_element = ax::copy_element_attr(reads, ax::kWindowAttribute);
  if (!window_element) return false;
  if (reading.bound_window() != nullptr && CFEqual(window_element.get(), reading.bound_window())) {
    return true;
  }
  const std::optional<std::uint32_t> window_of_window = ax::ax_get_window_id(window_element.get());
  if (!window_of_window || *window_of_window != reading.window()) return false;
  // Kept only after its id has matched, since the CFEqual shortcut above accepts on equality
  // alone.
  reading.found_bound_window(std::move(window_element));
  return true;
}

}  // namespace kiv::mac_native
