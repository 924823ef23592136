/*
 * Sends requests to the accessibility program as lines of text and turns its JSON answers into
 * plain values that a test can compare. converse() starts the program, and the helpers that send a
 * request take the conversation it returns; outcome() goes through ok(), and names_of() through
 * nodes_of(), which wants the whole response, not its "result". Most failures are recorded without
 * stopping the test, so a helper still returns something: a null pointer, an empty value or a text
 * such as "(none)". finish_cleanly() comes last, since it ends the conversation.
 */
#include "live_answers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support/json_access.h"

namespace {

// This build's program, or the one KIV_ATSPI_PROGRAM names: the test command speaks through it to
// the product build's, which is linked otherwise (KIV_ATSPI_STATIC_PLATFORM).
std::string program_path() {
  const char* named = std::getenv("KIV_ATSPI_PROGRAM");
  // A variable that is set but empty counts as not set.
  return named != nullptr && *named != '\0' ? named : KIV_ATSPI_PROGRAM_PATH;
}

}  // namespace

namespace atspi_bridge::testing::answers {

using kiv::test_support::member;
using kiv::test_support::string_member;

std::unique_ptr<Conversation> converse(pid_t pid, std::uint32_t window) {
  std::string why;
  std::unique_ptr<Conversation> conversation = Conversation::start(
      program_path(), Conversation::command_line(pid, window), std::nullopt, &why);
  // EXPECT does not leave the function, so the caller gets the null pointer back and must check it
  // before sending a request.
  EXPECT_NE(conversation, nullptr) << why;
  return conversation;
}

JsonValue ok(Conversation& conversation, const std::string& line) {
  const std::optional<JsonValue> response = conversation.request(line);
  EXPECT_TRUE(response) << "no answer to " << line;
  if (!response) return JsonValue();
  const JsonValue* is_ok = member(*response, "ok");
  // A missing "ok", one that is not a boolean and a false one fail alike here; the response is
  // returned all the same.
  EXPECT_TRUE(is_ok != nullptr && is_ok->as_bool() != nullptr && *is_ok->as_bool())
      << kiv::test_support::json_text(*response);
  return *response;
}

std::string error_code(Conversation& conversation, const std::string& line) {
  const std::optional<JsonValue> response = conversation.request(line);
  if (!response) return "(no answer)";
  const std::string* code = string_member(*response, "code");
  // A successful answer has no code and comes back as its whole text, so a comparison with an
  // expected code fails and shows what came instead.
  return code != nullptr ? *code : kiv::test_support::json_text(*response);
}

std::string outcome(Conversation& conversation, const std::string& line) {
  const JsonValue response = ok(conversation, line);
  const JsonValue* result = member(response, "result");
  const std::string* text = result != nullptr ? string_member(*result, "outcome") : nullptr;
  return text != nullptr ? *text : "(none)";
}

std::vector<JsonValue> nodes_of(const JsonValue& snapshot) {
  std::vector<JsonValue> nodes;
  const JsonValue* result = member(snapshot, "result");
  const kiv::mac_wire::JsonArray* list =
      result != nullptr ? kiv::test_support::array_member(*result, "nodes") : nullptr;
  if (list != nullptr) {
    for (const JsonValue& node : *list) nodes.push_back(node);
  }
  return nodes;
}

std::vector<std::string> names_of(const JsonValue& snapshot) {
  std::vector<std::string> names;
  for (const JsonValue& node : nodes_of(snapshot)) {
    const std::string* name = string_member(node, "name");
    names.push_back(name != nullptr ? *name : "(none)");
  }
  return names;
}

bool offers(const JsonValue& node, const char* list, const std::string& what) {
  const kiv::mac_wire::JsonArray* items = kiv::test_support::array_member(node, list);
  if (items == nullptr) return false;
  for (const JsonValue& item : *items) {
    if (item.as_string() != nullptr && *item.as_string() == what) return true;
  }
  return false;
}

std::string handle_of(const std::vector<JsonValue>& nodes, const std::string& role,
                      const std::optional<std::string>& name) {
  for (const JsonValue& node : nodes) {
    const std::string* node_role = string_member(node, "role");
    const std::string* node_name = string_member(node, "name");
    if (node_role == nullptr || *node_role != role) continue;
    // With a name given, a node whose name is null is passed over; without one, the first node of
    // the role is taken whatever its name.
    if (name && (node_name == nullptr || *node_name != *name)) continue;
    return *string_member(node, "handle");
  }
  ADD_FAILURE() << "no " << role << (name ? " \"" + *name + "\"" : "") << " in the snapshot";
  return "";
}

kiv::test_support::Ending finish_cleanly(Conversation& conversation) {
  kiv::test_support::Ending ending = conversation.finish();
  EXPECT_TRUE(ending.status.exited && ending.status.code == 0) << describe(ending.status);
  EXPECT_EQ(ending.error, "");
  EXPECT_TRUE(ending.report) << "no exit report: " << ending.report_text;
  if (ending.report) {
    EXPECT_EQ(kiv::test_support::report_outstanding(*ending.report), 0L) << ending.report_text;
  }
  return ending;
}

void OnPrivateDesktop::SetUp() {
  std::string why;
  bool no_x_server = false;
  desktop_ = LiveDesktop::start(&why, &no_x_server);
  // This has to come before the assertion, which would turn a machine without an X server into a
  // failure. Other causes, such as a missing dbus-daemon, leave no_x_server false and do fail.
  if (!desktop_ && no_x_server) GTEST_SKIP() << "no X server can start here: " << why;
  ASSERT_NE(desktop_, nullptr) << why;
}

}  // namespace atspi_bridge::testing::answers
