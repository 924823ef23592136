// Inspect through the built program: its refusals, and the element object it gives.
#include <map>
#include <string>

#include "program_test.h"
#include "workbench.h"

namespace kiv::e2e {
namespace {

using test_support::member;

TEST_F(ProgramTest, InspectRefusesWhatItCannotObserve) {
  struct Row {
    const char* what;
    std::string setup_press;  // a workbench id, or ""
    std::string target;       // a workbench id, "unknown", or "upper:<id>"
    std::string answer;
  };
  const Row rows[] = {
      {"no permission", "lock", "field", "computer_permission_required"},
      {"no entry with the handle", "", "unknown", "computer_observation_stale"},
      {"handle in other letter case", "", "upper:field", "computer_observation_stale"},
      {"element vanished", "vanisher", "ghost", "computer_observation_stale"},
      {"role no longer usable", "unrole", "victim", "computer_observation_stale"},
      {"observable", "rename", "victim", "ok"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Conversation& conversation = start(workbench_desktop());
    const std::optional<JsonValue> snapshot = conversation.request(snapshot_line("s1"));
    ASSERT_TRUE(snapshot.has_value());
    std::map<std::string, std::string> handles = workbench_handles(*snapshot);
    if (!row.setup_press.empty()) {
      ASSERT_EQ(answer_of(conversation.request(press_line("setup", handles[row.setup_press]))),
                "dispatched");
    }
    const std::string handle = target_handle(handles, row.target);
    EXPECT_EQ(answer_of(conversation.request(inspect_line("i1", handle))), row.answer);
    if (row.answer == "computer_observation_stale" && handles.count(row.target) != 0) {
      // A refused inspect keeps the recorded observation: the window still lists the element.
      const std::optional<JsonValue> window =
          conversation.request(inspect_line("i2", handles["w"]));
      const JsonValue* node =
          window && result_of(*window) ? member(*result_of(*window), "node") : nullptr;
      ASSERT_NE(node, nullptr);
      EXPECT_NE(test_support::json_text(*member(*node, "children")).find(handle),
                std::string::npos);
    }
    const Ending ending = finish(conversation);
    ASSERT_TRUE(ending.report.has_value());
    EXPECT_EQ(test_support::report_calls(*ending.report, "AXUIElementPerformAction"),
              row.setup_press.empty() ? 0 : 1);
    EXPECT_EQ(test_support::report_calls(*ending.report, "AXUIElementSetAttributeValue"), 0);
  }
}

TEST_F(ProgramTest, InspectBeforeAnySnapshotIsStale) {
  Conversation& conversation = start(workbench_desktop());
  EXPECT_EQ(answer_of(conversation.request(inspect_line("i1", kUnknownHandle))),
            "computer_observation_stale");
}

TEST_F(ProgramTest, InspectGivesTheSnapshotsObjectAndChildrenAsRecorded) {
  Conversation& conversation = start(workbench_desktop());
  const std::optional<JsonValue> snapshot = conversation.request(snapshot_line("s1"));
  ASSERT_TRUE(snapshot.has_value());
  std::map<std::string, std::string> handles = workbench_handles(*snapshot);

  const std::optional<JsonValue> field = conversation.request(inspect_line("i1", handles["field"]));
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
    const std::optional<JsonValue> window = conversation.request(inspect_line(id, handles["w"]));
    const JsonValue* node = window ? member(*result_of(*window), "node") : nullptr;
    return node == nullptr ? std::string() : test_support::json_text(*member(*node, "children"));
  };
  const std::string all = window_children("i2");
  EXPECT_NE(all.find(handles["victim"]), std::string::npos);
  EXPECT_EQ(answer_of(conversation.request(press_line("p1", handles["victim"]))), "dispatched");
  EXPECT_EQ(window_children("i3").find(handles["victim"]), std::string::npos);
  EXPECT_EQ(answer_of(conversation.request(inspect_line("i4", handles["victim"]))), "ok");
  EXPECT_EQ(window_children("i5"), all);
}

}  // namespace
}  // namespace kiv::e2e
