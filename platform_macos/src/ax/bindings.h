// Thin wrappers over the accessibility API, each with one fixed ownership rule. A binding borrows
// the element it is given; element references in its result carry one retain for the caller (in
// their holders). Reading bindings fold every failure into an empty or absent result; the two
// writing bindings give the API's code back unchanged.
#ifndef PLATFORM_MACOS_AX_BINDINGS_H
#define PLATFORM_MACOS_AX_BINDINGS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cf_ref.h"

namespace platform_macos::ax {

struct Rect {
  double x;
  double y;
  double width;   // never less than 1 (or not a number)
  double height;  // never less than 1 (or not a number)
};

// Any attribute's value, with the copy's retain; empty on any error and on success without a value.
CFRef<CFTypeRef> copy_attribute(AXUIElementRef element, std::string_view name);
// AXChildren, in order; items that are not elements are skipped.
std::vector<RetainedElement> copy_children(AXUIElementRef element);
// AXWindows of an application element, in order; items that are not elements are skipped.
std::vector<RetainedElement> copy_ax_windows(AXUIElementRef application);
// An element-valued attribute; empty when absent or not an element.
RetainedElement copy_element_attr(AXUIElementRef element, std::string_view name);
// The element's action names, in order, as UTF-8. The target application makes the list, so a name
// longer than `max_length` UTF-16 code units is passed over without being copied: the caller looks
// for names no longer than that.
std::vector<std::string> copy_action_names(AXUIElementRef element, CFIndex max_length);
// AXPosition and AXSize (AXSize read only when AXPosition gave a point).
std::optional<Rect> element_screen_rect(AXUIElementRef element);
// The element's own window id; none on failure and for window id 0.
std::optional<std::uint32_t> ax_get_window_id(AXUIElementRef element);
// Whether the element reports the attribute as settable; false when the call fails.
bool is_attribute_settable(AXUIElementRef element, std::string_view name);
AXError perform_action(AXUIElementRef element, std::string_view action);
AXError set_string_attr(AXUIElementRef element, std::string_view attribute, std::string_view text);

}  // namespace platform_macos::ax

#endif  // PLATFORM_MACOS_AX_BINDINGS_H
