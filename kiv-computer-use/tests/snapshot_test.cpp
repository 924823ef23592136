// What a snapshot looks like on the wire, byte for byte, and what it shows after the host acted.
#include <set>
#include <string>

#include "program_test.h"

namespace kiv::e2e {
namespace {

using test_support::Desktop;
using test_support::Element;

// Replaces each "H<i>" of `pattern` with the i-th handle, so that the random handles can be
// compared in place.
std::string with_handles(std::string pattern, const std::vector<std::string>& handles) {
  // Goes from the highest index down, because "H1" is also the start of "H10": replacing H1 first
  // would damage the mark of an eleventh handle.
  for (std::size_t i = handles.size(); i-- > 0;) {
    const std::string mark = "H" + std::to_string(i);
    // Each search restarts at the beginning, which ends only because a handle, being lowercase
    // hexadecimal and hyphens, never contains a mark itself.
    for (std::size_t at = pattern.find(mark); at != std::string::npos; at = pattern.find(mark)) {
      pattern.replace(at, mark.size(), handles[i]);
    }
  }
  return pattern;
}

// Compares a whole response line as bytes, so key order, escapes and number format all count. The
// frames cover the float forms: -20 is written as -20.0, 1e16 as 1e+16 and 0.00001 in plain
// digits, while 1e-7 keeps its exponent.
TEST_F(ProgramTest, SnapshotBytesForAwkwardStringsAndFloats) {
  Element window = test_support::window_element("w", "Quote \" and \\ backslash");
  window.frame(0.5, -20, 1024, 768);
  window.child(test_support::button("b", "Tab\there \xc3\xa9 \xf0\x9f\x98\x80", -3.5, 0)
                   .frame(-3.5, 0, 1e16, 12.25));
  static const char kControls[] = "ctl \x01\x1f\x7f / nul \0 end\nline";
  // Without the AXEnabled attribute the element is expected to be reported as "enabled":false.
  window.child(test_support::static_text("t", std::string(kControls, sizeof kControls - 1), 20, 0)
                   .frame(0.00001, 123456789012345680.0, 1.5, 20)
                   .without_attribute("AXEnabled"));
  window.child(test_support::text_field("f", "\xc3\xa9", 0, 0).frame(1e21, 1e-7, 240, 22));
  Conversation& conversation = start(Desktop::with_window(window));

  // Uses send for the raw line, since a parsed response would lose the bytes under test.
  const std::optional<std::string> line = conversation.send(snapshot_line("s1"));
  ASSERT_TRUE(line.has_value());
  const std::optional<JsonValue> response = test_support::parse_json(*line);
  ASSERT_TRUE(response.has_value()) << *line;
  const mac_wire::JsonArray* nodes = nodes_of(*response);
  ASSERT_NE(nodes, nullptr) << *line;
  // The count has to hold before the comparison, as the pattern names the handles H0 to H3.
  ASSERT_EQ(nodes->size(), 4u) << *line;
  // Handles are collected in node order: H0 is the window, and H1 to H3 are its children in the
  // order they were added.
  std::vector<std::string> handles;
  for (const JsonValue& node : *nodes) handles.push_back(handle_of(&node));

  const std::string expected = with_handles(
      std::string(
          "{\"ok\":true,\"request\":\"s1\",\"result\":{\"nodes\":["
          "{\"actions\":[],\"bounds\":{\"height\":768.0,\"width\":1024.0,\"x\":0.5,\"y\":-20.0},"
          "\"children\":[\"H1\",\"H2\",\"H3\"],\"enabled\":true,\"focusRequired\":[],\"handle\":"
          "\"H0\","
          "\"name\":\"Quote \\\" and \\\\ backslash\",\"role\":\"AXWindow\","
          "\"settableStringAttributes\":[],\"value\":null},"
          "{\"actions\":[\"AXPress\"],\"bounds\":{\"height\":12.25,\"width\":1e+16,\"x\":-3.5,"
          "\"y\":0.0},"
          "\"children\":[],\"enabled\":true,\"focusRequired\":[],\"handle\":\"H1\","
          "\"name\":\"Tab\\there \xc3\xa9 \xf0\x9f\x98\x80\",\"role\":\"AXButton\","
          "\"settableStringAttributes\":[],\"value\":null},"
          "{\"actions\":[],\"bounds\":{\"height\":20.0,\"width\":1.5,\"x\":0.00001,"
          "\"y\":1.2345678901234568e+17},\"children\":[],\"enabled\":false,\"focusRequired\":[],"
          "\"handle\":\"H2\",\"name\":null,\"role\":\"AXStaticText\",\"settableStringAttributes\":["
          "],"
          "\"value\":\"ctl \\u0001\\u001f\x7f / nul \\u0000 end\\nline\"},"
          "{\"actions\":[],\"bounds\":{\"height\":22.0,\"width\":240.0,\"x\":1e+21,\"y\":1e-7},"
          "\"children\":[],\"enabled\":true,\"focusRequired\":[],\"handle\":\"H3\",\"name\":null,"
          "\"role\":\"AXTextField\",\"settableStringAttributes\":[\"AXValue\",\"AXSelectedText\"],"
          "\"value\":\"\xc3\xa9\"}"
          "],\"pid\":4711,\"window\":\"77\"}}\n"),
      handles);
  EXPECT_EQ(*line, expected);
  // Handles are version-4 UUIDs in lowercase text, and differ from one another.
  for (const std::string& handle : handles) {
    // In the 8-4-4-4-12 layout, index 14 opens the third group and holds the version, and index 19
    // opens the fourth and holds the variant, one of 8, 9, a or b.
    ASSERT_EQ(handle.size(), 36u) << handle;
    EXPECT_EQ(handle[14], '4') << handle;
    EXPECT_NE(std::string("89ab").find(handle[19]), std::string::npos) << handle;
    EXPECT_EQ(handle.find_first_not_of("0123456789abcdef-"), std::string::npos) << handle;
  }
  // A set drops duplicates, so equal sizes mean that all handles differ.
  EXPECT_EQ(std::set<std::string>(handles.begin(), handles.end()).size(), handles.size());
}

// Pressing "Save" changes the value of another element, "status", from "Unsaved" to "Saved", so
// the effect of a press can be seen in a later snapshot.
Desktop editor_desktop() {
  Element window = test_support::window_element("w", "Editor");
  window.child(test_support::button("save", "Save", 10, 10)
                   .on_press(test_support::set_attribute_effect("status", "AXValue",
                                                                test_support::text("Saved"))));
  window.child(test_support::static_text("status", "Unsaved", 100, 10));
  window.child(test_support::text_field("field", "draft", 10, 50));
  return Desktop::with_window(window);
}

// Both actions use handles from the first snapshot, one per element, because a perform uses up the
// observation of its element. The second snapshot must give the same handles for the changed
// elements: a handle follows the element, not its text.
TEST_F(ProgramTest, APressAndASetShowInTheNextSnapshot) {
  Conversation& conversation = start(editor_desktop());
  const std::optional<JsonValue> before = conversation.request(snapshot_line("s1"));
  ASSERT_TRUE(before.has_value());
  const std::string save = handle_of(node_named(*before, "Save"));
  const std::string status = handle_of(node_named(*before, "Unsaved"));
  const std::string field = handle_of(node_named(*before, "draft"));

  EXPECT_EQ(answer_of(conversation.request(press_line("p1", save))), "dispatched");
  EXPECT_EQ(answer_of(conversation.request(set_line("p2", field, "AXValue", "hello \xc3\xa9"))),
            "dispatched");

  const std::optional<JsonValue> after = conversation.request(snapshot_line("s2"));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(handle_of(node_named(*after, "Saved")), status);
  EXPECT_EQ(handle_of(node_named(*after, "hello \xc3\xa9")), field);
  // The old text must be gone, which shows that the repeat snapshot read the value again.
  EXPECT_EQ(node_named(*after, "Unsaved"), nullptr);
  // Finishes here rather than in TearDown because the call counts come from the report written at
  // exit. They show that each action reached the target exactly once.
  const Ending ending = finish(conversation);
  EXPECT_EQ(test_support::report_calls(*ending.report, "AXUIElementPerformAction:AXPress"), 1);
  EXPECT_EQ(test_support::report_calls(*ending.report, "AXUIElementSetAttributeValue:AXValue"), 1);
}

}  // namespace
}  // namespace kiv::e2e
