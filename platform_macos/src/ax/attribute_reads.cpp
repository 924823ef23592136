#include "attribute_reads.h"

#include "ax_names.h"

namespace platform_macos::ax {

AttributeReads::AttributeReads(AXUIElementRef element) : element_(element) {}

AttributeReads::AttributeReads(AXUIElementRef element, ReadPath path, const AttributeNames& batch)
    : element_(element), batch_(path == ReadPath::kBatched ? &batch : nullptr) {}

CFRef<CFTypeRef> AttributeReads::copy(std::string_view name) {
  const std::optional<std::size_t> slot =
      batch_ != nullptr ? batch_->slot_of(name) : std::optional<std::size_t>();
  if (!slot) return copy_attribute(element_, name);
  if (!fetched_) {
    fetched_ = true;
    answers_ = copy_attributes(element_, *batch_);
  }
  // A batch that failed as a whole leaves every name to its own request.
  if (!answers_) return copy_attribute(element_, name);
  return CFRef<CFTypeRef>::retain((*answers_)[*slot].value.get());
}

bool AttributeReads::at_hand(std::string_view name) const {
  return answers_ && batch_->slot_of(name).has_value();
}

namespace {

// A point or a size from an AXPosition / AXSize value; false when it is missing or holds
// something else.
bool geometry(AttributeReads& reads, std::string_view name, AXValueType type, void* out) {
  CFRef<CFTypeRef> value = reads.copy(name);
  if (!has_type(value.get(), AXValueGetTypeID())) return false;
  return AXValueGetValue(static_cast<AXValueRef>(value.get()), type, out) != 0;
}

}  // namespace

std::vector<RetainedElement> copy_element_list(AttributeReads& reads, std::string_view name) {
  std::vector<RetainedElement> elements;
  const CFRef<CFTypeRef> value = reads.copy(name);
  if (!has_type(value.get(), CFArrayGetTypeID())) return elements;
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

std::vector<RetainedElement> copy_children(AttributeReads& reads) {
  return copy_element_list(reads, kChildrenAttribute);
}

RetainedElement copy_element_attr(AttributeReads& reads, std::string_view name) {
  CFRef<CFTypeRef> value = reads.copy(name);
  if (!has_type(value.get(), AXUIElementGetTypeID())) return RetainedElement();
  // The copy's retain travels on; no second retain.
  return RetainedElement::adopt(static_cast<AXUIElementRef>(value.release()));
}

std::optional<Rect> element_screen_rect(AttributeReads& reads) {
  CGPoint point{0.0, 0.0};
  if (!geometry(reads, kPositionAttribute, kAXValueTypeCGPoint, &point)) return std::nullopt;
  CGSize size{0.0, 0.0};
  if (!geometry(reads, kSizeAttribute, kAXValueTypeCGSize, &size)) return std::nullopt;
  // Ordered comparisons: a NaN passes here and is judged by the caller.
  if (size.width < 1.0 || size.height < 1.0) return std::nullopt;
  return Rect{point.x, point.y, size.width, size.height};
}

}  // namespace platform_macos::ax
