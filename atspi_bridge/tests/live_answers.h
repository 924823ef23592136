// The program's conversations in the live tests: its start, the result of a request, its nodes
// and their handles, and its end; each records a test failure where the answer is not what it
// must be.
#ifndef ATSPI_BRIDGE_TESTS_LIVE_ANSWERS_H
#define ATSPI_BRIDGE_TESTS_LIVE_ANSWERS_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "live_desktop.h"
#include "test_support/conversation.h"

namespace atspi_bridge::testing::answers {

using kiv::mac_wire::JsonValue;
using kiv::test_support::Conversation;

// The program on window `window` of `pid` (this build's, or the one the environment variable
// KIV_ATSPI_PROGRAM names); none, a failure recorded, when it does not start.
std::unique_ptr<Conversation> converse(pid_t pid, std::uint32_t window);
// The response to one request, with "ok" true.
JsonValue ok(Conversation& conversation, const std::string& line);
// The error code of the answer, or its text when it is no error.
std::string error_code(Conversation& conversation, const std::string& line);
// The "outcome" of a perform.
std::string outcome(Conversation& conversation, const std::string& line);
// The snapshot's nodes, copied out of the response.
std::vector<JsonValue> nodes_of(const JsonValue& snapshot);
// The nodes' names in order, "(none)" for a null one.
std::vector<std::string> names_of(const JsonValue& snapshot);
// Whether the node's array `list` holds `what`.
bool offers(const JsonValue& node, const char* list, const std::string& what);
// The handle of the first node with `role` (and `name`, when given).
std::string handle_of(const std::vector<JsonValue>& nodes, const std::string& role,
                      const std::optional<std::string>& name);
// Ends the conversation: exit status 0, nothing on standard error, 0 references outstanding.
kiv::test_support::Ending finish_cleanly(Conversation& conversation);

// A test on a private desktop of its own, skipped only where no X server can start.
class OnPrivateDesktop : public ::testing::Test {
 protected:
  void SetUp() override;

  std::unique_ptr<LiveDesktop> desktop_;
};

}  // namespace atspi_bridge::testing::answers

#endif  // ATSPI_BRIDGE_TESTS_LIVE_ANSWERS_H
