// Inspect through the built program: the element object it gives is the snapshot's, byte for
// byte, and its "children" follow the observations that the conversation records and uses up.
// The rules of each refusal are the session's (mac_native/inspect_test.cpp).
#include <string>

#include "program_test.h"

namespace kiv::e2e {
namespace {

using test_support::member;

TEST_F(ProgramTest, InspectGivesTheSnapshotsObjectAndChildrenAsRecorded) {
  Conversation& conversation = start(form_desktop());
  const std::optional<JsonValue> snapshot = conversation.request(snapshot_line("s1"));
  ASSERT_TRUE(snapshot.has_value());
  const std::string window = handle_of(node_named(*snapshot, "Form"));
  const std::string victim = handle_of(node_named(*snapshot, "Victim"));

  const std::optional<JsonValue> field =
      conversation.request(inspect_line("i1", handle_of(node_named(*snapshot, "draft"))));
  ASSERT_TRUE(field.has_value());
  const JsonValue* result = result_of(*field);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(test_support::json_text(*member(*result, "node")),
            test_support::json_text(*node_named(*snapshot, "draft")));
  EXPECT_EQ(test_support::json_text(*member(*result, "pid")), "4711");
  EXPECT_EQ(test_support::json_text(*member(*result, "window")), "\"77\"");

  // A press takes the victim's recorded observation: the window's children leave it out until the
  // victim is observed again.
  auto window_children = [&](const std::string& id) {
    const std::optional<JsonValue> inspected = conversation.request(inspect_line(id, window));
    const JsonValue* node = inspected ? member(*result_of(*inspected), "node") : nullptr;
    return node == nullptr ? std::string() : test_support::json_text(*member(*node, "children"));
  };
  const std::string all = window_children("i2");
  EXPECT_NE(all.find(victim), std::string::npos);
  EXPECT_EQ(answer_of(conversation.request(press_line("p1", victim))), "dispatched");
  EXPECT_EQ(window_children("i3").find(victim), std::string::npos);
  EXPECT_EQ(answer_of(conversation.request(inspect_line("i4", victim))), "ok");
  EXPECT_EQ(window_children("i5"), all);
}

}  // namespace
}  // namespace kiv::e2e
