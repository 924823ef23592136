// A Platform without a session, for the serve loop's tests, its fuzz target and its benchmark:
// fixed answers of every shape, and a record of every call.
#ifndef KIV_TEST_SUPPORT_FAKE_PLATFORM_H
#define KIV_TEST_SUPPORT_FAKE_PLATFORM_H

#include <string>
#include <vector>

#include "mac_wire/platform.h"

namespace kiv::test_support {

class FakePlatform final : public mac_wire::Platform {
 public:
  // {"last_input_ms":1699999997500.0}
  mac_wire::JsonValue human_input() override;
  // {"nodes":[],"pid":4711,"window":7}; "computer_window_not_found" when `snapshot_fails`, the
  // empty object when `empty_snapshot`.
  mac_wire::OperationResult snapshot() override;
  // "computer_observation_stale" for the handle "unknown", otherwise {"handle":<handle>}.
  mac_wire::OperationResult inspect(const std::string& handle) override;
  // "computer_action_invalid" for a set_string of the empty text, otherwise
  // {"outcome":"dispatched"}, or "lost" for the empty handle.
  mac_wire::OperationResult perform(const std::string& handle,
                                    mac_wire::Operation operation) override;

  // "human_input", "snapshot", "inspect <handle>", "perform <handle> AXPress",
  // "perform <handle> <attribute> <text>", in the order of the calls.
  std::vector<std::string> calls;
  // Off for the benchmark, which measures the loop and not this record.
  bool record_calls = true;
  bool snapshot_fails = false;
  bool empty_snapshot = false;
};

}  // namespace kiv::test_support

#endif  // KIV_TEST_SUPPORT_FAKE_PLATFORM_H
