/*
 * Turns error codes into static texts that callers need not free.
 */
#include "error_code.h"

namespace kiv::mac_wire {

const char* error_code_text(ErrorCode code) {
  switch (code) {
    case ErrorCode::kPermissionRequired:
      return "computer_permission_required";
    case ErrorCode::kWindowNotFound:
      return "computer_window_not_found";
    case ErrorCode::kObservationStale:
      return "computer_observation_stale";
    case ErrorCode::kCapabilityMissing:
      return "computer_capability_missing";
    case ErrorCode::kActionInvalid:
      return "computer_action_invalid";
  }
  // Reached only for a value outside the enumerators, so the result is a usable text and not a
  // null pointer.
  return "computer_action_invalid";
}

}  // namespace kiv::mac_wire
