// Perform through the built program: the conversation of observations that perform uses up, as
// the stand-in counts what reached it, and a text that reaches the target byte for byte. The
// rules of each refusal are the session's (mac_native/perform_test.cpp).
#include <string>

#include "program_test.h"

namespace kiv::e2e {
namespace {

const std::string kByteOrderMark = "\xef\xbb\xbf";  // U+FEFF

TEST_F(ProgramTest, EachObservationAllowsOnePerform) {
  Conversation& conversation = start(form_desktop());
  const std::optional<JsonValue> snapshot = conversation.request(snapshot_line("s1"));
  ASSERT_TRUE(snapshot.has_value());
  const std::string victim = handle_of(node_named(*snapshot, "Victim"));
  const std::string field = handle_of(node_named(*snapshot, "draft"));

  EXPECT_EQ(answer_of(conversation.request(press_line("p1", victim))), "dispatched");
  EXPECT_EQ(answer_of(conversation.request(press_line("p2", victim))),
            "computer_observation_stale");
  EXPECT_EQ(answer_of(conversation.request(inspect_line("i1", victim))), "ok");
  EXPECT_EQ(answer_of(conversation.request(press_line("p3", victim))), "dispatched");

  // A refused perform uses up the observation as well.
  EXPECT_EQ(
      answer_of(conversation.request(set_line("p4", field, "AXValue", std::string(2001, 'a')))),
      "computer_action_invalid");
  EXPECT_EQ(answer_of(conversation.request(set_line("p5", field, "AXValue", "ok"))),
            "computer_observation_stale");
  EXPECT_EQ(answer_of(conversation.request(snapshot_line("s2"))), "ok");
  EXPECT_EQ(answer_of(conversation.request(set_line("p6", field, "AXValue", "ok"))), "dispatched");

  const Ending ending = finish(conversation);
  ASSERT_TRUE(ending.report.has_value());
  EXPECT_EQ(test_support::report_calls(*ending.report, "AXUIElementPerformAction"), 2);
  EXPECT_EQ(test_support::report_calls(*ending.report, "AXUIElementSetAttributeValue"), 1);
}

// The text of a set_string is what the target stores, to the unit: a leading U+FEFF, which a string
// made from UTF-8 bytes loses on the platform, is read back from the target by inspect.
TEST_F(ProgramTest, SetStringTextReachesTheTargetExactly) {
  Conversation& conversation = start(form_desktop());
  const std::optional<JsonValue> snapshot = conversation.request(snapshot_line("s1"));
  ASSERT_TRUE(snapshot.has_value());
  const std::string field = handle_of(node_named(*snapshot, "draft"));
  const std::string texts[] = {kByteOrderMark + "Shopping list", kByteOrderMark,
                               kByteOrderMark + kByteOrderMark + "twice", "mid" + kByteOrderMark};
  for (const std::string& text : texts) {
    SCOPED_TRACE(test_support::json_text(JsonValue::string(text)));
    EXPECT_EQ(answer_of(conversation.request(set_line("p", field, "AXValue", text))), "dispatched");
    const std::optional<JsonValue> inspected = conversation.request(inspect_line("i", field));
    ASSERT_TRUE(inspected.has_value());
    const JsonValue* node = test_support::member(*result_of(*inspected), "node");
    ASSERT_NE(node, nullptr);
    const std::string* value = test_support::string_member(*node, "value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, text);
  }
}

}  // namespace
}  // namespace kiv::e2e
