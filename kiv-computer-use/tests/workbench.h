// A desktop for the inspect and perform tests: a target button ("victim"), text fields, and
// buttons whose presses change the target, the trust or other elements between two requests.
#ifndef KIV_TESTS_WORKBENCH_H
#define KIV_TESTS_WORKBENCH_H

#include <map>
#include <string>

#include "mac_wire/json_value.h"
#include "test_support/desktop.h"

namespace kiv::e2e {

test_support::Desktop workbench_desktop();

// The handle of every workbench element, by its id, from a snapshot response.
std::map<std::string, std::string> workbench_handles(const mac_wire::JsonValue& snapshot);

// A handle that no snapshot gives.
inline constexpr char kUnknownHandle[] = "0b9e1d2c-5f7a-4c3e-9a1b-2d4c6e8f0a1b";

// The handle that a table row names: a workbench id, "unknown" (kUnknownHandle), or "upper:<id>"
// (that element's handle in upper case).
std::string target_handle(const std::map<std::string, std::string>& handles,
                          const std::string& target);

}  // namespace kiv::e2e

#endif  // KIV_TESTS_WORKBENCH_H
