// The error codes that reach the host, and the outcome values of a perform: fixed static texts.
#ifndef KIV_MAC_WIRE_ERROR_CODE_H
#define KIV_MAC_WIRE_ERROR_CODE_H

namespace kiv::mac_wire {

enum class ErrorCode {
  kPermissionRequired,
  kWindowNotFound,
  kObservationStale,
  kCapabilityMissing,
  kActionInvalid,
};

// "computer_permission_required", "computer_window_not_found", "computer_observation_stale",
// "computer_capability_missing", "computer_action_invalid".
const char* error_code_text(ErrorCode code);

inline constexpr char kOutcomeDispatched[] = "dispatched";
inline constexpr char kOutcomeLost[] = "lost";

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_ERROR_CODE_H
