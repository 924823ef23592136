/*
 * Starts conversations with the built program, reads their responses and checks how they end. The
 * fixture keeps every conversation it starts until TearDown, which finishes those that a test left
 * open. The response readers turn absent parts into null or a readable placeholder, so a lookup
 * can feed a comparison directly.
 */
#include "program_test.h"

#include "mac_wire/json_writer.h"

namespace kiv::e2e {

using test_support::member;
using test_support::string_member;

const JsonValue* result_of(const JsonValue& response) { return member(response, "result"); }

// The error code is looked up first because an error response need not have a result. A success
// without an "outcome", such as a snapshot, gives "ok".
std::string answer_of(const std::optional<JsonValue>& response) {
  if (!response) return "(no response)";
  if (const std::string* code = string_member(*response, "code")) return *code;
  const JsonValue* result = result_of(*response);
  if (result == nullptr) return "(malformed response " + mac_wire::write_json(*response) + ")";
  if (const std::string* outcome = string_member(*result, "outcome")) return *outcome;
  return "ok";
}

const mac_wire::JsonArray* nodes_of(const JsonValue& response) {
  const JsonValue* result = result_of(response);
  const JsonValue* nodes = result == nullptr ? nullptr : member(*result, "nodes");
  return nodes == nullptr ? nullptr : nodes->as_array();
}

const JsonValue* node_named(const JsonValue& response, const std::string& text) {
  const JsonValue* result = result_of(response);
  return result == nullptr ? nullptr : test_support::node_named(*result, text);
}

// The placeholder lets a missing node fail a later comparison or request instead of dereferencing
// null.
std::string handle_of(const JsonValue* node) {
  const std::string* handle = node == nullptr ? nullptr : string_member(*node, "handle");
  return handle == nullptr ? std::string("(no such node)") : *handle;
}

test_support::Desktop form_desktop() {
  test_support::Element window = test_support::window_element("w", "Form");
  window.child(test_support::button("victim", "Victim", 110, 100))
      .child(test_support::text_field("field", "draft", 110, 140));
  return test_support::Desktop::with_window(window);
}

// The returned reference stays valid when running_ grows, since the vector moves the owning
// pointers and not the conversations. Without a conversation there is nothing to refer to, so a
// failed start aborts the whole test program.
Conversation& ProgramTest::start(const std::optional<std::string>& desktop,
                                 const std::vector<std::string>& args) {
  std::string error;
  std::unique_ptr<Conversation> conversation =
      Conversation::start(KIV_PROGRAM_PATH, args, desktop, &error);
  if (!conversation) {
    ADD_FAILURE() << "cannot start " << KIV_PROGRAM_PATH << ": " << error;
    std::abort();
  }
  running_.push_back(Running{std::move(conversation), false});
  return *running_.back().conversation;
}

// Marks the conversation by its address, so that TearDown does not finish it a second time.
Ending ProgramTest::finish_unchecked(Conversation& conversation, bool keep_input_open) {
  for (Running& run : running_) {
    if (run.conversation.get() == &conversation) run.finished = true;
  }
  return conversation.finish(keep_input_open);
}

// A failed ASSERT here returns from this function only; the calling test continues.
void expect_nothing_outstanding(const Ending& ending) {
  ASSERT_TRUE(ending.report.has_value()) << "no exit report: \"" << ending.report_text << "\"";
  const std::optional<long> outstanding = test_support::report_outstanding(*ending.report);
  ASSERT_TRUE(outstanding.has_value()) << ending.report_text;
  EXPECT_EQ(*outstanding, 0) << "retains left outstanding: " << ending.report_text;
}

Ending ProgramTest::finish(Conversation& conversation, bool keep_input_open) {
  Ending ending = finish_unchecked(conversation, keep_input_open);
  EXPECT_TRUE(ending.status.exited && ending.status.code == 0)
      << test_support::describe(ending.status);
  EXPECT_EQ(ending.error, "");
  expect_nothing_outstanding(ending);
  return ending;
}

// An open conversation gets the full checks of finish, and any output that the test had not read
// counts as a failure.
void ProgramTest::TearDown() {
  for (Running& run : running_) {
    if (!run.finished) {
      const Ending ending = finish(*run.conversation);
      EXPECT_EQ(ending.output, "") << "output after the last response read";
    }
  }
  running_.clear();
}

}  // namespace kiv::e2e
