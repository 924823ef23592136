#include "mac_native/metadata.h"

#include <cmath>
#include <utility>

#include "ax/ax_names.h"
#include "ax/bindings.h"
#include "mac_native/accessibility_names.h"
#include "mac_native/attribute.h"
#include "mac_native/belongs.h"
#include "mac_native/white_space.h"

namespace kiv::mac_native {

namespace ax = platform_macos::ax;
using mac_wire::StringAttribute;

namespace {

Bounds usable_bounds(const std::optional<ax::Rect>& rect) {
  if (!rect) return Bounds{};
  const ax::Rect& r = *rect;
  const bool finite =
      std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
  if (!finite || r.width < 0.0 || r.height < 0.0) return Bounds{};
  return Bounds{r.x, r.y, r.width, r.height};
}

// The attribute's value is the boolean object true.
bool attribute_is_true(ax::AttributeReads& reads, std::string_view name) {
  const ax::CFRef<CFTypeRef> value = reads.copy(name);
  return ax::has_type(value.get(), CFBooleanGetTypeID()) &&
         value.get() == static_cast<CFTypeRef>(kCFBooleanTrue);
}

bool offers_press(AXUIElementRef element) {
  // A name longer than this one cannot be it, and is not copied. (It is ASCII: its bytes are its
  // UTF-16 code units.)
  const std::string_view press = accessibility_name(mac_wire::Press{});
  for (const std::string& action :
       ax::copy_action_names(element, static_cast<CFIndex>(press.size()))) {
    if (action == press) return true;
  }
  return false;
}

bool is_string(ax::AttributeReads& reads, std::string_view name) {
  return ax::has_type(reads.copy(name).get(), CFStringGetTypeID());
}

// Settable as reported by the element, and currently a string. When a batch has brought the value
// already, a value that is no string settles it without asking the element.
bool is_settable_string(ax::AttributeReads& reads, std::string_view name) {
  if (reads.at_hand(name) && !is_string(reads, name)) return false;
  if (!ax::is_attribute_settable(reads.element(), name)) return false;
  return is_string(reads, name);
}

}  // namespace

std::optional<Metadata> metadata(AXUIElementRef element, std::int32_t pid, std::uint32_t window) {
  Reading reading(pid, window, ax::ReadPath::kSingle);
  return metadata(element, reading);
}

std::optional<Metadata> metadata(AXUIElementRef element, Reading& reading) {
  ax::AttributeReads reads = reading.reads(element, false);
  if (!belongs(reads, reading)) return std::nullopt;
  return metadata_of_member(reads);
}

std::optional<Metadata> metadata_of_member(ax::AttributeReads& reads) {
  BoundedString role = bounded_string(reads, ax::kRoleAttribute, kRoleLimit);
  if (!role.text || role.text->empty() || !role.complete) return std::nullopt;

  Metadata result;
  result.role = std::move(*role.text);

  for (const std::string_view source :
       {ax::kTitleAttribute, ax::kDescriptionAttribute, ax::kIdentifierAttribute}) {
    BoundedString name = bounded_string(reads, source, kNameLimit);
    if (!name.text || is_blank(*name.text)) continue;
    result.name = std::move(name.text);
    result.name_complete = name.complete;
    break;
  }

  result.value = bounded_string(reads, ax::kValueAttribute, kValueLimit).text;
  result.bounds = usable_bounds(ax::element_screen_rect(reads));
  result.enabled = attribute_is_true(reads, ax::kEnabledAttribute);

  // A disabled element, or one whose name was cut, offers nothing to act on.
  const bool can_act = result.enabled && result.name_complete;
  result.pressable = can_act && offers_press(reads.element());
  if (can_act) {
    for (StringAttribute attribute : {StringAttribute::kValue, StringAttribute::kSelectedText}) {
      if (is_settable_string(reads, accessibility_name(attribute))) {
        result.settable.push_back(attribute);
      }
    }
  }
  return result;
}

}  // namespace kiv::mac_native
