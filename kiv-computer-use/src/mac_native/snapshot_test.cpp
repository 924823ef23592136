#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <regex>
#include <set>

#include "mac_wire/json_writer.h"
#include "test_support/session_test.h"

namespace kiv::mac_native {
namespace {

namespace test = test_support::session_test;

using mac_wire::ErrorCode;
using mac_wire::JsonValue;
using test::button;
using test::element;
using test::Element;

// The JSON text of a result with every handle replaced by "H<position>".
std::string text_with_positions(const JsonValue& value, const Session& session) {
  std::string text = mac_wire::write_json(value);
  for (std::size_t i = 0; i < session.entries().size(); ++i) {
    const std::string& handle = session.entries()[i].handle;
    for (std::size_t at = text.find(handle); at != std::string::npos; at = text.find(handle)) {
      text.replace(at, handle.size(), "H" + std::to_string(i));
    }
  }
  return text;
}

std::vector<std::string> names(const JsonValue& snapshot) {
  std::vector<std::string> out;
  for (const JsonValue& node : *test::at(snapshot, "nodes").as_array()) {
    out.push_back(test::string_of(test::at(node, "name")));
  }
  return out;
}

using Names = std::vector<std::string>;

class SnapshotTest : public test::SessionTest {};

TEST_F(SnapshotTest, ResultObjectIsWrittenExactly) {
  load({test::window_node()
            .child(button("ok", "OK"))
            .child(test::text_field("f", "hello").attribute("AXPosition", test::point(12.5, -3)))});
  const JsonValue result = snapshot_ok();
  EXPECT_EQ(
      text_with_positions(result, session()),
      "{\"nodes\":["
      "{\"actions\":[],\"bounds\":{\"height\":600.0,\"width\":800.0,\"x\":10.0,\"y\":20.0},"
      "\"children\":[\"H1\",\"H2\"],\"enabled\":true,\"focusRequired\":[],\"handle\":\"H0\","
      "\"name\":\"Notes\",\"role\":\"AXWindow\",\"settableStringAttributes\":[],\"value\":null},"
      "{\"actions\":[\"AXPress\"],\"bounds\":{\"height\":30.0,\"width\":100.0,\"x\":10.0,"
      "\"y\":20.0},\"children\":[],\"enabled\":true,\"focusRequired\":[],\"handle\":\"H1\","
      "\"name\":\"OK\",\"role\":\"AXButton\",\"settableStringAttributes\":[],\"value\":null},"
      "{\"actions\":[],\"bounds\":{\"height\":30.0,\"width\":100.0,\"x\":12.5,\"y\":-3.0},"
      "\"children\":[],\"enabled\":true,\"focusRequired\":[],\"handle\":\"H2\","
      "\"name\":\"Field f\",\"role\":\"AXTextField\","
      "\"settableStringAttributes\":[\"AXValue\",\"AXSelectedText\"],\"value\":\"hello\"}"
      "],\"pid\":4711,\"window\":\"77\"}");
}

TEST_F(SnapshotTest, HandlesAreDistinctVersion4UuidsAndStable) {
  Element window = test::window_node();
  for (int i = 0; i < 20; ++i) window.child(button("b" + std::to_string(i), std::to_string(i)));
  load({window});
  const JsonValue first = snapshot_ok();
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (const Entry& entry : session().entries()) {
    EXPECT_TRUE(std::regex_match(entry.handle, shape)) << entry.handle;
    seen.insert(entry.handle);
  }
  EXPECT_EQ(seen.size(), 21u);
  EXPECT_EQ(mac_wire::write_json(snapshot_ok()), mac_wire::write_json(first));
}

TEST_F(SnapshotTest, PermissionGrantedAfterRefusal) {
  load({test::window_node().child(button("ok", "OK"))}, /*trusted=*/false);
  const mac_wire::OperationResult refused = session().snapshot();
  ASSERT_NE(test_support::error_of(refused), nullptr);
  EXPECT_EQ(*test_support::error_of(refused), ErrorCode::kPermissionRequired);
  EXPECT_FALSE(session().initialized());
  EXPECT_EQ(macsim::calls("AXUIElementCreateApplication"), 0);

  macsim::set_trusted(true);
  EXPECT_EQ(names(snapshot_ok()), (Names{"Notes", "OK"}));
  EXPECT_TRUE(session().initialized());
}

TEST_F(SnapshotTest, WindowNotFoundLeavesTheSessionFreshUntilTheWindowExists) {
  Element other = test::window_node("other");
  other.window(78);
  const std::vector<std::string> desktops = {
      "{\"applications\":[]}",
      "{\"applications\":[{\"pid\":4711,\"windows\":[]}]}",
      test::desktop({other}),
  };
  for (const std::string& desktop : desktops) {
    SCOPED_TRACE(desktop);
    macsim::load_desktop_or_die(desktop);
    const mac_wire::OperationResult result = session().snapshot();
    ASSERT_NE(test_support::error_of(result), nullptr);
    EXPECT_EQ(*test_support::error_of(result), ErrorCode::kWindowNotFound);
    EXPECT_FALSE(session().initialized());
    EXPECT_TRUE(session().entries().empty());
  }
  load({other, test::window_node().child(button("ok", "OK"))});
  EXPECT_EQ(names(snapshot_ok()), (Names{"Notes", "OK"}));
}

TEST_F(SnapshotTest, WalksTheFirstWindowThatBelongs) {
  Element other =
      test::window_node("other").string_attribute("AXTitle", "Other").child(button("o", "O"));
  other.window(78);
  load({other, test::window_node("w1").string_attribute("AXTitle", "First").child(button("a", "A")),
        test::window_node("w2").string_attribute("AXTitle", "Second").child(button("b", "B"))});
  EXPECT_EQ(names(snapshot_ok()), (Names{"First", "A"}));
}

TEST_F(SnapshotTest, FirstSnapshotWalksOnceAndRepeatsOnlyObserve) {
  Element window = test::window_node();
  for (int i = 0; i < 10; ++i)
    window.child(button("b" + std::to_string(i), "Button " + std::to_string(i)));
  load({window});
  const JsonValue first = snapshot_ok();
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXWindows"), 1);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXChildren"), 11);

  macsim::reset_calls();
  const JsonValue second = snapshot_ok();
  const long entries = static_cast<long>(session().entries().size());
  EXPECT_EQ(entries, 11);
  EXPECT_EQ(macsim::calls("AXUIElementCreateApplication"), 0);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXWindows"), 0);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXChildren"), 0);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXRole"), entries);
  EXPECT_EQ(mac_wire::write_json(second), mac_wire::write_json(first));

  // Every element here is an enabled, titled element: one process id, one window id, six
  // attribute copies (role, title, value, position, size, enabled), the action names and two
  // settable tests.
  long requests = 0;
  for (const char* function :
       {"AXUIElementGetPid", "_AXUIElementGetWindow", "AXUIElementCopyAttributeValue",
        "AXUIElementCopyActionNames", "AXUIElementIsAttributeSettable"}) {
    requests += macsim::calls(function);
  }
  EXPECT_EQ(requests, 11 * entries);
  RecordProperty("requests_per_element", static_cast<int>(requests / entries));
}

TEST_F(SnapshotTest, ElementAddedAfterTheFirstSnapshotNeverAppears) {
  load({test::window_node().child(button("ok", "OK"))});
  snapshot_ok();
  ASSERT_TRUE(macsim::append_child("win", button("late", "Late").json_text()));
  EXPECT_EQ(names(snapshot_ok()), (Names{"Notes", "OK"}));
  EXPECT_EQ(names(snapshot_ok()), (Names{"Notes", "OK"}));
}

TEST_F(SnapshotTest, UnobservableElementLeavesNodesAndChildren) {
  load({test::window_node()
            .child(element("g", "AXGroup")
                       .string_attribute("AXTitle", "Group")
                       .child(button("b", "Inner")))
            .child(button("c", "C"))});
  const JsonValue first = snapshot_ok();
  const std::string group = handle_of(first, "Group");
  const std::string inner = handle_of(first, "Inner");
  const std::string c = handle_of(first, "C");

  ASSERT_TRUE(macsim::vanish("g"));
  const JsonValue second = snapshot_ok();
  EXPECT_EQ(names(second), (Names{"Notes", "Inner", "C"}));
  const JsonValue& window = (*test::at(second, "nodes").as_array())[0];
  EXPECT_EQ(test::at(window, "children"), JsonValue::array({JsonValue::string(c)}));
  for (const JsonValue& node : *test::at(second, "nodes").as_array()) {
    for (const JsonValue& child : *test::at(node, "children").as_array()) {
      EXPECT_NE(test::string_of(child), inner);
    }
  }
  EXPECT_FALSE(session().entries()[1].metadata);
  EXPECT_TRUE(session().entries()[2].metadata);
  EXPECT_EQ(session().entries()[1].handle, group);
}

TEST_F(SnapshotTest, UnobservableWindowElementMakesEverySnapshotStale) {
  struct Case {
    const char* label;
    Element window;
    bool vanish_after_first;
  };
  const std::vector<Case> table = {
      {"window vanished after the first snapshot", test::window_node().child(button("ok", "OK")),
       true},
      {"window without metadata: nothing registered",
       test::window_node().without_attribute("AXRole"), false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.label);
    session_.reset();
    load({c.window});
    if (c.vanish_after_first) {
      snapshot_ok();
      ASSERT_TRUE(macsim::vanish("win"));
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      macsim::reset_calls();
      const mac_wire::OperationResult result = session().snapshot();
      ASSERT_NE(test_support::error_of(result), nullptr);
      EXPECT_EQ(*test_support::error_of(result), ErrorCode::kObservationStale);
      EXPECT_TRUE(session().initialized());
      if (attempt == 1) {
        EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXWindows"), 0);
      }
    }
    // A failed snapshot records nothing.
    for (const Entry& entry : session().entries()) EXPECT_TRUE(entry.metadata);
  }
}

TEST_F(SnapshotTest, RefusedSnapshotKeepsRecordedMetadata) {
  load({test::window_node().child(button("ok", "OK"))});
  snapshot_ok();
  macsim::set_trusted(false);
  macsim::reset_calls();
  const mac_wire::OperationResult result = session().snapshot();
  ASSERT_NE(test_support::error_of(result), nullptr);
  EXPECT_EQ(*test_support::error_of(result), ErrorCode::kPermissionRequired);
  EXPECT_EQ(macsim::ax_calls(), 0);
  for (const Entry& entry : session().entries()) EXPECT_TRUE(entry.metadata);
}

}  // namespace
}  // namespace kiv::mac_native
