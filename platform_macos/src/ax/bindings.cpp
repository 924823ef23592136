#include "bindings.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "attribute_reads.h"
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

bool has_type(CFTypeRef object, CFTypeID type) {
  return object != nullptr && CFGetTypeID(object) == type;
}

namespace {

// A slot's value, or the error that an AXValue of the error type in its place holds.
AttributeAnswer answer_of(CFTypeRef item) {
  if (item == nullptr) return AttributeAnswer{CFRef<CFTypeRef>(), kAXErrorNoValue};
  if (has_type(item, AXValueGetTypeID()) &&
      AXValueGetType(static_cast<AXValueRef>(item)) == kAXValueTypeAXError) {
    AXError code = kAXErrorNoValue;
    if (AXValueGetValue(static_cast<AXValueRef>(item), kAXValueTypeAXError, &code) == 0) {
      code = kAXErrorNoValue;
    }
    return AttributeAnswer{CFRef<CFTypeRef>(), code};
  }
  return AttributeAnswer{CFRef<CFTypeRef>::retain(item), kAXErrorSuccess};
}

}  // namespace

AttributeNames::AttributeNames(std::vector<std::string_view> names) : names_(std::move(names)) {
  std::vector<CFRef<CFStringRef>> strings;
  std::vector<const void*> items;
  strings.reserve(names_.size());
  items.reserve(names_.size());
  for (const std::string_view name : names_) {
    strings.push_back(make_cf_string(name));
    items.push_back(strings.back().get());
  }
  // The array retains the strings; the holders above release theirs on return.
  array_ = CFRef<CFArrayRef>::adopt(CFArrayCreate(kCFAllocatorDefault, items.data(),
                                                  static_cast<CFIndex>(items.size()),
                                                  &kCFTypeArrayCallBacks));
  if (!array_) {
    std::fputs("CFArrayCreate failed\n", stderr);  // only for lack of memory
    std::abort();
  }
}

std::optional<std::size_t> AttributeNames::slot_of(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return i;
  }
  return std::nullopt;
}

std::optional<std::vector<AttributeAnswer>> batch_answers(CFTypeRef values, std::size_t count) {
  if (!has_type(values, CFArrayGetTypeID())) return std::nullopt;
  const auto array = static_cast<CFArrayRef>(values);
  // The target makes the array: a slot count other than the names' is not trusted at all.
  if (CFArrayGetCount(array) != static_cast<CFIndex>(count)) return std::nullopt;
  std::vector<AttributeAnswer> answers;
  answers.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    answers.push_back(answer_of(CFArrayGetValueAtIndex(array, static_cast<CFIndex>(i))));
  }
  return answers;
}

std::optional<std::vector<AttributeAnswer>> copy_attributes(AXUIElementRef element,
                                                            const AttributeNames& names) {
  CFRef<CFArrayRef> values;
  const AXError code = AXUIElementCopyMultipleAttributeValues(
      element, names.array(), AXCopyMultipleAttributeOptions{0}, values.out());
  if (code != kAXErrorSuccess) return std::nullopt;  // a failed call's array is not trusted
  return batch_answers(values.get(), names.size());
}

std::vector<RetainedElement> copy_children(AXUIElementRef element) {
  AttributeReads reads(element);
  return copy_children(reads);
}

std::vector<RetainedElement> copy_ax_windows(AXUIElementRef application) {
  AttributeReads reads(application);
  return copy_element_list(reads, kWindowsAttribute);
}

RetainedElement copy_element_attr(AXUIElementRef element, std::string_view name) {
  AttributeReads reads(element);
  return copy_element_attr(reads, name);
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
  AttributeReads reads(element);
  return element_screen_rect(reads);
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
