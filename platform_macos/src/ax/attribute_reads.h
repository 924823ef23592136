// How one element's attributes are read for one observation: one request per attribute, or the
// attributes that an observation always needs in one batch request, from which every later copy
// of them is answered.
#ifndef PLATFORM_MACOS_AX_ATTRIBUTE_READS_H
#define PLATFORM_MACOS_AX_ATTRIBUTE_READS_H

#include <optional>
#include <string_view>
#include <vector>

#include "bindings.h"
#include "cf_ref.h"

namespace platform_macos::ax {

enum class ReadPath { kSingle, kBatched };

class AttributeReads {
 public:
  // Every copy is a request of its own.
  explicit AttributeReads(AXUIElementRef element);
  // On the batched path, the first copy reads all of `batch` (which must outlive this) in one
  // request, and a copy of any of its names is answered from there as often as it is asked for; a
  // name outside it, or every name when the batch failed, is read on its own.
  AttributeReads(AXUIElementRef element, ReadPath path, const AttributeNames& batch);

  CF_RETURNS_NOT_RETAINED AXUIElementRef element() const { return element_; }
  // The attribute's value, with a retain for the caller; empty when it is absent or failed.
  CFRef<CFTypeRef> copy(std::string_view name);
  // Whether a copy of `name` needs no request: the batch has been read and holds it.
  bool at_hand(std::string_view name) const;

 private:
  AXUIElementRef element_;
  const AttributeNames* batch_ = nullptr;  // none on the single path
  bool fetched_ = false;
  std::optional<std::vector<AttributeAnswer>> answers_;
};

// The bindings' compound reads, over an element's reads (bindings.h has them for an element).
// The element items of an array-valued attribute, in order, each retained once.
std::vector<RetainedElement> copy_element_list(AttributeReads& reads, std::string_view name);
std::vector<RetainedElement> copy_children(AttributeReads& reads);
RetainedElement copy_element_attr(AttributeReads& reads, std::string_view name);
std::optional<Rect> element_screen_rect(AttributeReads& reads);

}  // namespace platform_macos::ax

#endif  // PLATFORM_MACOS_AX_ATTRIBUTE_READS_H
