// `perform`: presses an element or sets one of its string attributes, after checking that it is
// still the element that was observed. Every observation allows one perform at most.
#include <algorithm>
#include <utility>

#include "ax/bindings.h"
#include "mac_native/accessibility_names.h"
#include "mac_native/request_scope.h"
#include "mac_native/session.h"
#include "utf8.h"

namespace kiv::mac_native {

using mac_wire::ErrorCode;
using mac_wire::JsonValue;
using mac_wire::OperationResult;

namespace {

// Most UTF-16 code units a set_string text may hold.
constexpr std::size_t kMaxTextUnits = 2000;

// Strict overlap of [a, a + a_extent) and [b, b + b_extent).
bool overlaps(double a, double a_extent, double b, double b_extent) {
  return std::min(a + a_extent, b + b_extent) > std::max(a, b);
}

bool same_element(const Metadata& observed, const Metadata& fresh) {
  return observed.role == fresh.role && observed.name == fresh.name &&
         overlaps(observed.bounds.x, observed.bounds.width, fresh.bounds.x, fresh.bounds.width) &&
         overlaps(observed.bounds.y, observed.bounds.height, fresh.bounds.y, fresh.bounds.height);
}

// The code of the accessibility call, or the refusal that comes before it.
struct Attempt {
  std::optional<ErrorCode> refused;
  AXError code = kAXErrorSuccess;
};

Attempt try_press(AXUIElementRef element, const Metadata& fresh) {
  if (!fresh.pressable) return Attempt{ErrorCode::kCapabilityMissing};
  return Attempt{std::nullopt, platform_macos::ax::perform_action(
                                   element, accessibility_name(mac_wire::Press{}))};
}

Attempt try_set_string(AXUIElementRef element, const Metadata& fresh,
                       const mac_wire::SetString& request) {
  if (request.text.empty()) {
    if (request.attribute == mac_wire::StringAttribute::kSelectedText) {
      return Attempt{ErrorCode::kActionInvalid};
    }
  } else if (utf8::utf16_length_capped(request.text, kMaxTextUnits) > kMaxTextUnits) {
    return Attempt{ErrorCode::kActionInvalid};
  }
  if (std::find(fresh.settable.begin(), fresh.settable.end(), request.attribute) ==
      fresh.settable.end()) {
    return Attempt{ErrorCode::kCapabilityMissing};
  }
  return Attempt{std::nullopt, platform_macos::ax::set_string_attr(
                                   element, accessibility_name(request.attribute), request.text)};
}

}  // namespace

OperationResult Session::perform(const std::string& handle, mac_wire::Operation operation) {
  const RequestScope request;
  if (!AXIsProcessTrusted()) return ErrorCode::kPermissionRequired;
  const std::optional<std::size_t> found = find_entry(handle);
  if (!found) return ErrorCode::kObservationStale;
  const std::size_t position = *found;

  // Taken out now, whatever the answer: it never goes back into the entry.
  const std::optional<Metadata> observed = std::exchange(entries_[position].metadata, std::nullopt);
  if (!observed) return ErrorCode::kObservationStale;

  const platform_macos::ax::RetainedElement element =
      cache_.get_element_retained(pid_, window_, position);
  if (!element) return ErrorCode::kObservationStale;
  const std::optional<Metadata> fresh = observe(element.get());
  if (!fresh || !same_element(*observed, *fresh)) {
    return ErrorCode::kObservationStale;
  }
  if (!fresh->name_complete || !fresh->enabled) {
    return ErrorCode::kCapabilityMissing;
  }

  Attempt attempt;
  if (const auto* set = std::get_if<mac_wire::SetString>(&operation)) {
    attempt = try_set_string(element.get(), *fresh, *set);
  } else {
    attempt = try_press(element.get(), *fresh);
  }
  if (attempt.refused) return *attempt.refused;

  JsonValue result = JsonValue::object();
  result.add_member("outcome",
                    JsonValue::string(attempt.code == kAXErrorSuccess ? mac_wire::kOutcomeDispatched
                                                                      : mac_wire::kOutcomeLost));
  return result;
}

}  // namespace kiv::mac_native
