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

// Whether `object` is there and of that type (CFGetTypeID).
bool has_type(CFTypeRef object, CFTypeID type);

// Any attribute's value, with the copy's retain; empty on any error and on success without a value.
CFRef<CFTypeRef> copy_attribute(AXUIElementRef element, std::string_view name);

// The names of a batch read, as the array that the call takes: made once, used for many elements.
// The names are the program's constants and outlive it.
class AttributeNames {
 public:
  explicit AttributeNames(std::vector<std::string_view> names);
  std::size_t size() const { return names_.size(); }
  // The slot of `name` in a batch's answer; none when it is not among the names.
  std::optional<std::size_t> slot_of(std::string_view name) const;
  CF_RETURNS_NOT_RETAINED CFArrayRef array() const { return array_.get(); }

 private:
  std::vector<std::string_view> names_;
  CFRef<CFArrayRef> array_;
};

// One slot of a batch read: the attribute's value, with a retain of its own, or the error that
// the element gave for that attribute (the value then empty).
struct AttributeAnswer {
  CFRef<CFTypeRef> value;
  AXError error = kAXErrorSuccess;
};

// The attributes `names` of one element in one request (AXUIElementCopyMultipleAttributeValues,
// options 0): one answer per name, in order. None when the call fails as a whole or does not
// answer an array of one slot per name; the caller then reads the attributes one at a time.
std::optional<std::vector<AttributeAnswer>> copy_attributes(AXUIElementRef element,
                                                            const AttributeNames& names);
// The slots of a batch's answer (borrowed), when it is an array of exactly `count` of them.
std::optional<std::vector<AttributeAnswer>> batch_answers(CFTypeRef values, std::size_t count);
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
