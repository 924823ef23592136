#include "mac_native/belongs.h"

#include <optional>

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
  const std::optional<std::uint32_t> own = ax::ax_get_window_id(element);
  if (own && *own == window) return true;
  // copy_element_attr gives only element values; anything else has been released already.
  const ax::ElementRef window_element = ax::copy_element_attr(element, "AXWindow");
  if (!window_element) return false;
  const std::optional<std::uint32_t> id = ax::ax_get_window_id(window_element.get());
  return id && *id == window;
}

}  // namespace kiv::mac_native
