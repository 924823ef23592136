// `inspect`: observes one registered element again and records the observation.
#include <utility>

#include "mac_native/request_scope.h"
#include "mac_native/session.h"

namespace kiv::mac_native {

using mac_wire::ErrorCode;
using mac_wire::JsonValue;
using mac_wire::OperationResult;

OperationResult Session::inspect(const std::string& handle) {
  const RequestScope request;
  if (!AXIsProcessTrusted()) return ErrorCode::kPermissionRequired;
  const std::optional<std::size_t> found = find_entry(handle);
  if (!found) return ErrorCode::kObservationStale;
  const std::size_t position = *found;

  // The element is retained for this block alone; the rest of the method works from the metadata
  // read out of it.
  std::optional<Metadata> observed;
  {
    const platform_macos::ax::RetainedElement element =
        cache_.get_element_retained(pid_, window_, position);
    if (!element) return ErrorCode::kObservationStale;
    observed = observe(element.get());
  }
  // Every refusal up to here leaves the entry with its earlier record, whereas perform empties the
  // entry before it looks at the element.
  if (!observed) return ErrorCode::kObservationStale;

  // Children are listed as last recorded, before this inspect records anything.
  std::vector<bool> included(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) included[i] = entries_[i].metadata.has_value();

  JsonValue result = JsonValue::object();
  // The answer is built before the entry takes the observation over: the move below leaves nothing
  // dependable in observed for wire to read.
  result.add_member("node", wire(position, *observed, included));
  add_pid_and_window(result);
  entries_[position].metadata = std::move(observed);
  return result;
}

}  // namespace kiv::mac_native
