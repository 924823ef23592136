#include "bindings.h"

#include "ax_names.h"
#include "cf_string.h"

namespace platform_macos::ax {

CFRef<CFTypeRef> copy_attribute(AXUIElementRef element, std::string_view name) {
  const CFRef<CFStringRef> name_string = make_cf_string(name);
  CFRef<CFTypeRef> value;
  const AXError code = AXUIElementCopyAttributeValue(element, name_string.get(), value.out());
  if (code != kAXErrorSuccess) {
    value.reset();  // a failed call is not trusted to have left the value empty
  }
  return value;
}

namespace {

bool has_type(CFTypeRef object, CFTypeID type) {
  return object != nullptr && CFGetTypeID(object) == type;
}

// The element items of an array-valued attribute, in order, each retained once.
std::vector<RetainedElement> copy_element_list(AXUIElementRef element, std::string_view name) {
  std::vector<RetainedElement> elements;
  const CFRef<CFTypeRef> value = copy_attribute(element, name);
  if (!has_type(value.get(), CFArrayGetTypeID())) {
    return elements;
  }
  const auto array = static_cast<CFArrayRef>(value.get());
  const CFIndex count = CFArrayGetCount(array);
  elements.reserve(static_cast<std::size_t>(count));
  const CFTypeID element_type = AXUIElementGetTypeID();
  for (CFIndex i = 0; i < count; ++i) {
    const void* item = CFArrayGetValueAtIndex(array, i);
    if (has_type(item, element_type)) {
      elements.push_back(RetainedElement::retain(static_cast<AXUIElementRef>(item)));
    }
  }
  return elements;
}

// Extracts a point or a size from an AXPosition / AXSize value; false when the attribute is
// missing or holds something else.
bool copy_geometry(AXUIElementRef element, std::string_view name, AXValueType type, void* out) {
  CFRef<CFTypeRef> value = copy_attribute(element, name);
  if (!has_type(value.get(), AXValueGetTypeID())) {
    return false;
  }
  return AXValueGetValue(static_cast<AXValueRef>(value.get()), type, out) != 0;
}

}  // namespace

std::vector<RetainedElement> copy_children(AXUIElementRef element) {
  return copy_element_list(element, kChildrenAttribute);
}

std::vector<RetainedElement> copy_ax_windows(AXUIElementRef application) {
  return copy_element_list(application, kWindowsAttribute);
}

RetainedElement copy_element_attr(AXUIElementRef element, std::string_view name) {
  CFRef<CFTypeRef> value = copy_attribute(element, name);
  if (!has_type(value.get(), AXUIElementGetTypeID())) {
    return RetainedElement();
  }
  // The copy's retain travels on; no second retain.
  return RetainedElement::adopt(static_cast<AXUIElementRef>(value.release()));
}

std::vector<std::string> copy_action_names(AXUIElementRef element, CFIndex max_length) {
  std::vector<std::string> names;
  CFRef<CFArrayRef> array;
  if (AXUIElementCopyActionNames(element, array.out()) != kAXErrorSuccess || !array) {
    return names;
  }
  const CFIndex count = CFArrayGetCount(array.get());
  names.reserve(static_cast<std::size_t>(count));
  const CFTypeID string_type = CFStringGetTypeID();
  for (CFIndex i = 0; i < count; ++i) {
    const void* item = CFArrayGetValueAtIndex(array.get(), i);
    // Action names are strings; anything else cannot name an action and is passed over.
    if (!has_type(item, string_type)) {
      continue;
    }
    const auto string = static_cast<CFStringRef>(item);
    const CFIndex length = CFStringGetLength(string);
    if (length > max_length) continue;  // the length is known without copying anything
    names.push_back(read_cf_string(string, length).text);
  }
  return names;
}

std::optional<Rect> element_screen_rect(AXUIElementRef element) {
  CGPoint point{0.0, 0.0};
  if (!copy_geometry(element, kPositionAttribute, kAXValueTypeCGPoint, &point)) {
    return std::nullopt;
  }
  CGSize size{0.0, 0.0};
  if (!copy_geometry(element, kSizeAttribute, kAXValueTypeCGSize, &size)) {
    return std::nullopt;
  }
  // Ordered comparisons: a NaN passes here and is judged by the caller.
  if (size.width < 1.0 || size.height < 1.0) {
    return std::nullopt;
  }
  return Rect{point.x, point.y, size.width, size.height};
}

std::optional<std::uint32_t> ax_get_window_id(AXUIElementRef element) {
  CGWindowID window = 0;
  if (_AXUIElementGetWindow(element, &window) != kAXErrorSuccess || window == 0) {
    return std::nullopt;
  }
  return window;
}

bool is_attribute_settable(AXUIElementRef element, std::string_view name) {
  const CFRef<CFStringRef> name_string = make_cf_string(name);
  Boolean settable = 0;
  return AXUIElementIsAttributeSettable(element, name_string.get(), &settable) == kAXErrorSuccess &&
         settable != 0;
}

AXError perform_action(AXUIElementRef element, std::string_view action) {
  const CFRef<CFStringRef> action_string = make_cf_string(action);
  return AXUIElementPerformAction(element, action_string.get());
}

AXError set_string_attr(AXUIElementRef element, std::string_view attribute, std::string_view text) {
  // Declared in this order so that the text string is released first, then the attribute string.
  const CFRef<CFStringRef> attribute_string = make_cf_string(attribute);
  const CFRef<CFStringRef> text_string = make_cf_string(text);
  return AXUIElementSetAttributeValue(element, attribute_string.get(), text_string.get());
}

}  // namespace platform_macos::ax
