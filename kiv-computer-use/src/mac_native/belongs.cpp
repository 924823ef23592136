#include "mac_native/belongs.h"

#include <optional>

#include "ax/ax_names.h"
#include "ax/bindings.h"

namespace kiv::mac_native {

namespace ax = platform_macos::ax;

bool belongs(AXUIElementRef element, std::int32_t pid, std::uint32_t window) {
  if (element == nullptr) return false;
  if (CFGetTypeID(element) != AXUIElementGetTypeID()) return false;
  pid_t element_pid = 0;
  if (AXUIElementGetPid(element, &element_pid) != kAXErrorSuccess || element_pid != pid) {
    return false;
  }
  const std::optional<std::uint32_t> own_window = ax::ax_get_window_id(element);
  if (own_window && *own_window == window) return true;
  // copy_element_attr gives only element values; anything else has been released already.
  const ax::RetainedElement window_element = ax::copy_element_attr(element, ax::kWindowAttribute);
  if (!window_element) return false;
  const std::optional<std::uint32_t> window_of_window = ax::ax_get_window_id(window_element.get());
  return window_of_window && *window_of_window == window;
}

}  // namespace kiv::mac_native
