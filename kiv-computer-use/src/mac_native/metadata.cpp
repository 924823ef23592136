#include "mac_native/metadata.h"

#include <cmath>
#include <utility>

#include "ax/bindings.h"
#include "ax/cf_string.h"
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
  const bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
                      std::isfinite(r.height);
  if (!finite || r.width < 0.0 || r.height < 0.0) return Bounds{};
  return Bounds{r.x, r.y, r.width, r.height};
}

bool is_true(AXUIElementRef element, std::string_view name) {
  const ax::CFRef<CFTypeRef> value = attribute(element, name);
  return value && CFGetTypeID(value.get()) == CFBooleanGetTypeID() &&
         value.get() == static_cast<CFTypeRef>(kCFBooleanTrue);
}

bool offers_press(AXUIElementRef element) {
  for (const std::string& action : ax::copy_action_names(element)) {
    if (action == mac_wire::kPressName) return true;
  }
  return false;
}

// Settable as reported by the element, and currently a string.
bool settable_string(AXUIElementRef element, const char* name) {
  Boolean settable = 0;
  ax::CFRef<CFStringRef> name_string = ax::make_cf_string(name);
  const AXError code = AXUIElementIsAttributeSettable(element, name_string.get(), &settable);
  name_string.reset();
  if (code != kAXErrorSuccess || !settable) return false;
  const ax::CFRef<CFTypeRef> value = attribute(element, name);
  return value && CFGetTypeID(value.get()) == CFStringGetTypeID();
}

}  // namespace

std::optional<Metadata> metadata(AXUIElementRef element, std::int32_t pid, std::uint32_t window) {
  if (!belongs(element, pid, window)) return std::nullopt;

  BoundedString role = bounded_string(element, "AXRole", kRoleLimit);
  if (!role.text || role.text->empty() || !role.complete) return std::nullopt;

  Metadata result;
  result.role = std::move(*role.text);

  for (const char* source : {"AXTitle", "AXDescription", "AXIdentifier"}) {
    BoundedString name = bounded_string(element, source, kNameLimit);
    if (!name.text || is_blank(*name.text)) continue;
    result.name = std::move(name.text);
    result.name_complete = name.complete;
    break;
  }

  result.value = bounded_string(element, "AXValue", kValueLimit).text;
  result.bounds = usable_bounds(ax::element_screen_rect(element));
  result.enabled = is_true(element, "AXEnabled");

  const bool capable = result.enabled && result.name_complete;
  result.pressable = capable && offers_press(element);
  if (capable) {
    for (StringAttribute attribute : {StringAttribute::kValue, StringAttribute::kSelectedText}) {
      if (settable_string(element, mac_wire::string_attribute_name(attribute))) {
        result.settable.push_back(attribute);
      }
    }
  }
  return result;
}

}  // namespace kiv::mac_native
