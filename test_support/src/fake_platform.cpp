/*
 * Answers the platform calls from fixed data, with outcomes steered by flags and by the arguments
 * themselves. Each method first logs its call when record_calls is set, then returns a JSON result
 * or an ErrorCode. Apart from the growing log the methods change no state, so a perform does not
 * alter what a later snapshot or inspect returns.
 */
#include "test_support/fake_platform.h"

#include <utility>

namespace kiv::test_support {

using mac_wire::ErrorCode;
using mac_wire::JsonValue;
using mac_wire::OperationResult;

JsonValue FakePlatform::human_input() {
  if (record_calls) calls.push_back("human_input");
  return JsonValue::object({{"last_input_ms", JsonValue::number(1699999997500.0)}});
}

OperationResult FakePlatform::snapshot() {
  if (record_calls) calls.push_back("snapshot");
  // Tested before empty_snapshot, so the failure wins when both flags are set.
  if (snapshot_fails) return ErrorCode::kWindowNotFound;
  if (empty_snapshot) return JsonValue::object();
  return JsonValue::object({{"window", JsonValue::integer(7)},
                            {"pid", JsonValue::integer(4711)},
                            {"nodes", JsonValue::array()}});
}

OperationResult FakePlatform::inspect(const std::string& handle) {
  if (record_calls) calls.push_back("inspect " + handle);
  if (handle == "unknown") return ErrorCode::kObservationStale;
  return JsonValue::object({{"handle", JsonValue::string(handle)}});
}

OperationResult FakePlatform::perform(const std::string& handle, mac_wire::Operation operation) {
  // Null for an operation other than a SetString, which the log then records as a press.
  const mac_wire::SetString* set = std::get_if<mac_wire::SetString>(&operation);
  if (record_calls) {
    calls.push_back("perform " + handle + " " +
                    (set != nullptr ? std::string(mac_wire::string_attribute_name(set->attribute)) +
                                          " " + set->text
                                    : std::string(mac_wire::kPressName)));
  }
  // Runs after the logging, so a refused empty text still appears in calls.
  if (set != nullptr && set->text.empty()) return ErrorCode::kActionInvalid;
  const char* outcome = handle.empty() ? mac_wire::kOutcomeLost : mac_wire::kOutcomeDispatched;
  return JsonValue::object({{"outcome", JsonValue::string(outcome)}});
}

}  // namespace kiv::test_support
