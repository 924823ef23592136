#include "mac_native/reading.h"

#include <string_view>
#include <utility>
#include <vector>

#include "ax/ax_names.h"

namespace kiv::mac_native {

namespace ax = platform_macos::ax;

namespace {

// What an observation may read of every element, whatever it finds: membership's AXWindow (read
// only when the element's own window id does not settle it), and metadata's attributes,
// AXSelectedText included (asked for only when it may be settable). Reading them together costs one
// request, however many of them are then used.
std::vector<std::string_view> observed_attributes() {
  return {ax::kWindowAttribute,      ax::kRoleAttribute,       ax::kTitleAttribute,
          ax::kDescriptionAttribute, ax::kIdentifierAttribute, ax::kValueAttribute,
          ax::kPositionAttribute,    ax::kSizeAttribute,       ax::kEnabledAttribute,
          ax::kSelectedTextAttribute};
}

std::vector<std::string_view> walked_attributes() {
  std::vector<std::string_view> names = observed_attributes();
  names.push_back(ax::kChildrenAttribute);
  return names;
}

}  // namespace

Reading::Reading(std::int32_t pid, std::uint32_t window, ax::ReadPath path)
    : pid_(pid), window_(window), path_(path) {}

ax::AttributeReads Reading::reads(AXUIElementRef element, bool with_children) {
  if (path_ != ax::ReadPath::kBatched) return ax::AttributeReads(element);
  std::optional<ax::AttributeNames>& names = with_children ? walk_names_ : observe_names_;
  if (!names) names.emplace(with_children ? walked_attributes() : observed_attributes());
  return ax::AttributeReads(element, path_, *names);
}

void Reading::found_bound_window(ax::RetainedElement window) {
  if (path_ == ax::ReadPath::kBatched) bound_window_ = std::move(window);
}

}  // namespace kiv::mac_native
