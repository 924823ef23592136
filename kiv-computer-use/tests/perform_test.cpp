// Perform through the built program: every refusal, what reaches the target application (from
// the stand-in's call counts), and the cycle of observations that perform consumes.
#include <map>
#include <string>
#include <vector>

#include "program_test.h"
#include "workbench.h"

namespace kiv::e2e {
namespace {

std::string repeat(const std::string& unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

const std::string kGrin = "\xf0\x9f\x98\x80";       // U+1F600, two UTF-16 code units
const std::string kEAcute = "\xc3\xa9";             // U+00E9, one code unit, two bytes
const std::string kByteOrderMark = "\xef\xbb\xbf";  // U+FEFF

struct Row {
  const char* what;
  std::vector<std::string> setup_presses;  // workbench ids pressed (and dispatched) first
  std::string target;                      // a workbench id, or "unknown"
  bool press;                              // otherwise a set_string
  std::string attribute;
  std::string text;
  std::string answer;
  long presses_sent;  // AXUIElementPerformAction calls in the whole conversation
  long sets_sent;     // AXUIElementSetAttributeValue calls in the whole conversation
};

Row press(const char* what, std::vector<std::string> setup, std::string target, std::string answer,
          long presses_sent) {
  return Row{what, std::move(setup),  std::move(target), true, "",
             "",   std::move(answer), presses_sent,      0};
}

Row set(const char* what, std::vector<std::string> setup, std::string target, std::string attribute,
        std::string text, std::string answer, long sets_sent) {
  const long presses_sent = static_cast<long>(setup.size());
  return Row{what,
             std::move(setup),
             std::move(target),
             false,
             std::move(attribute),
             std::move(text),
             std::move(answer),
             presses_sent,
             sets_sent};
}

TEST_F(ProgramTest, PerformAnswersEveryCaseAndSendsNothingWhenItRefuses) {
  const Row rows[] = {
      press("no permission", {"lock"}, "victim", "computer_permission_required", 1),
      set("no permission to set", {"lock"}, "field", "AXValue", "x", "computer_permission_required",
          0),
      press("no entry with the handle", {}, "unknown", "computer_observation_stale", 0),
      press("handle in other letter case", {}, "upper:victim", "computer_observation_stale", 0),
      press("element vanished", {"vanisher"}, "ghost", "computer_observation_stale", 1),
      press("role no longer usable", {"unrole"}, "victim", "computer_observation_stale", 1),
      press("role changed", {"rerole"}, "victim", "computer_observation_stale", 1),
      press("name changed", {"rename"}, "victim", "computer_observation_stale", 1),
      press("moved away", {"far"}, "victim", "computer_observation_stale", 1),
      press("moved to touch along an edge", {"edge"}, "victim", "computer_observation_stale", 1),
      press("moved a little", {"nudge"}, "victim", "dispatched", 2),
      press("bounds unavailable when observed", {}, "unbounded", "computer_observation_stale", 0),
      press("bounds unavailable now", {"blur"}, "victim", "computer_observation_stale", 1),
      set("value changed since observed", {"retext"}, "field", "AXValue", "x", "dispatched", 1),
      press("disabled", {}, "disabled", "computer_capability_missing", 0),
      set("disabled field", {}, "disabled_field", "AXValue", "x", "computer_capability_missing", 0),
      press("name cut at 512 code units", {}, "long", "computer_capability_missing", 0),
      press("no AXPress offered", {}, "inert", "computer_capability_missing", 0),
      press("a text field", {}, "field", "computer_capability_missing", 0),
      set("empty selected text", {}, "field", "AXSelectedText", "", "computer_action_invalid", 0),
      set("empty value", {}, "field", "AXValue", "", "dispatched", 1),
      set("selected text", {}, "field", "AXSelectedText", "x", "dispatched", 1),
      set("2000 ASCII code units", {}, "field", "AXValue", std::string(2000, 'a'), "dispatched", 1),
      set("2001 ASCII code units", {}, "field", "AXValue", std::string(2001, 'a'),
          "computer_action_invalid", 0),
      set("1000 astral characters", {}, "field", "AXValue", repeat(kGrin, 1000), "dispatched", 1),
      set("1001 astral characters", {}, "field", "AXValue", repeat(kGrin, 1001),
          "computer_action_invalid", 0),
      set("2001 two-byte characters", {}, "field", "AXValue", repeat(kEAcute, 2001),
          "computer_action_invalid", 0),
      set("too long and not settable", {}, "plain", "AXValue", std::string(2001, 'a'),
          "computer_action_invalid", 0),
      set("not settable", {}, "plain", "AXValue", "x", "computer_capability_missing", 0),
      press("press refused by the element", {}, "failing", "lost", 1),
      set("value refused by the element", {}, "failing_field", "AXValue", "x", "lost", 1),
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Conversation& conversation = start(workbench_desktop());
    const std::optional<JsonValue> snapshot = conversation.request(snapshot_line("s1"));
    ASSERT_TRUE(snapshot.has_value());
    std::map<std::string, std::string> handles = workbench_handles(*snapshot);
    for (const std::string& setup : row.setup_presses) {
      ASSERT_EQ(answer_of(conversation.request(press_line("setup", handles[setup]))), "dispatched")
          << setup;
    }
    const std::string handle = target_handle(handles, row.target);
    const std::string line =
        row.press ? press_line("p1", handle) : set_line("p1", handle, row.attribute, row.text);
    EXPECT_EQ(answer_of(conversation.request(line)), row.answer);
    // Every answer but the permission refusal has used up the observation: the same request again
    // is stale, and sends nothing.
    const bool untrusted = row.answer == "computer_permission_required";
    EXPECT_EQ(answer_of(conversation.request(line)),
              untrusted ? "computer_permission_required" : "computer_observation_stale");

    const Ending ending = finish(conversation);
    ASSERT_TRUE(ending.report.has_value());
    EXPECT_EQ(test_support::report_calls(*ending.report, "AXUIElementPerformAction"),
              row.presses_sent);
    EXPECT_EQ(test_support::report_calls(*ending.report, "AXUIElementSetAttributeValue"),
              row.sets_sent);
  }
}

TEST_F(ProgramTest, EachObservationAllowsOnePerform) {
  Conversation& conversation = start(workbench_desktop());
  const std::optional<JsonValue> snapshot = conversation.request(snapshot_line("s1"));
  ASSERT_TRUE(snapshot.has_value());
  std::map<std::string, std::string> handles = workbench_handles(*snapshot);

  EXPECT_EQ(answer_of(conversation.request(press_line("p1", handles["victim"]))), "dispatched");
  EXPECT_EQ(answer_of(conversation.request(press_line("p2", handles["victim"]))),
            "computer_observation_stale");
  EXPECT_EQ(answer_of(conversation.request(inspect_line("i1", handles["victim"]))), "ok");
  EXPECT_EQ(answer_of(conversation.request(press_line("p3", handles["victim"]))), "dispatched");

  // A refused perform uses up the observation as well.
  EXPECT_EQ(answer_of(conversation.request(
                set_line("p4", handles["field"], "AXValue", std::string(2001, 'a')))),
            "computer_action_invalid");
  EXPECT_EQ(answer_of(conversation.request(set_line("p5", handles["field"], "AXValue", "ok"))),
            "computer_observation_stale");
  EXPECT_EQ(answer_of(conversation.request(snapshot_line("s2"))), "ok");
  EXPECT_EQ(answer_of(conversation.request(set_line("p6", handles["field"], "AXValue", "ok"))),
            "dispatched");

  const Ending ending = finish(conversation);
  ASSERT_TRUE(ending.report.has_value());
  EXPECT_EQ(test_support::report_calls(*ending.report, "AXUIElementPerformAction"), 2);
  EXPECT_EQ(test_support::report_calls(*ending.report, "AXUIElementSetAttributeValue"), 1);
}

// The text of a set_string is what the target stores, to the unit: a leading U+FEFF, which a string
// made from UTF-8 bytes loses on the platform, is read back from the target by inspect.
TEST_F(ProgramTest, SetStringTextReachesTheTargetExactly) {
  Conversation& conversation = start(workbench_desktop());
  const std::optional<JsonValue> snapshot = conversation.request(snapshot_line("s1"));
  ASSERT_TRUE(snapshot.has_value());
  const std::string field = workbench_handles(*snapshot)["field"];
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
