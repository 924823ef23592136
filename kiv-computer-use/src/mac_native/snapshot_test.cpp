/*
 * Runs whole snapshots against desktops loaded into macsim and compares the resulting JSON, the
 * error codes and the number of accessibility calls. A test loads a desktop, takes a first
 * snapshot that walks the window, then changes the desktop or the trust setting and takes another
 * from the same session. The call counts show which steps were skipped, which the result alone
 * cannot tell. Several tests finish with `perform` on an earlier handle, to show what the session
 * still has recorded for it.
 */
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

// The handles of a snapshot result's nodes, in their order.
std::vector<std::string> handles(const JsonValue& snapshot) {
  // The result must hold a `nodes` array, as the pointer from `as_array` is used without a test;
  // the same goes for `names`.
  std::vector<std::string> out;
  for (const JsonValue& node : *test::at(snapshot, "nodes").as_array()) {
    out.push_back(test::string_of(test::at(node, "handle")));
  }
  return out;
}

// The JSON text of a snapshot result with the handle of its i-th node replaced by "H<i>".
std::string text_with_positions(const JsonValue& snapshot) {
  std::string text = mac_wire::write_json(snapshot);
  const std::vector<std::string> listed = handles(snapshot);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string& handle = listed[i];
    // A handle occurs in its own node and again in its parent's `children`, so the search repeats
    // until none is left. It ends because the short replacement, such as "H1", does not contain
    // the handle.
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

// Handles are new in each session, so they are replaced by positions before the text is compared.
// The rest is compared to the letter, including member order, the ".0" of whole numbers and the
// window id written as a string.
TEST_F(SnapshotTest, ResultObjectIsWrittenExactly) {
  load({test::window_element()
            .child(button("ok", "OK"))
            .child(test::text_field("f", "hello", 12.5, -3)
                       .string_attribute("AXDescription", "Field f"))});
  const JsonValue result = snapshot_ok();
  EXPECT_EQ(
      text_with_positions(result),
      "{\"nodes\":["
      "{\"actions\":[],\"bounds\":{\"height\":600.0,\"width\":800.0,\"x\":100.0,\"y\":80.0},"
      "\"children\":[\"H1\",\"H2\"],\"enabled\":true,\"focusRequired\":[],\"handle\":\"H0\","
      "\"name\":\"Notes\",\"role\":\"AXWindow\",\"settableStringAttributes\":[],\"value\":null},"
      "{\"actions\":[\"AXPress\"],\"bounds\":{\"height\":24.0,\"width\":80.0,\"x\":10.0,"
      "\"y\":20.0},\"children\":[],\"enabled\":true,\"focusRequired\":[],\"handle\":\"H1\","
      "\"name\":\"OK\",\"role\":\"AXButton\",\"settableStringAttributes\":[],\"value\":null},"
      "{\"actions\":[],\"bounds\":{\"height\":22.0,\"width\":240.0,\"x\":12.5,\"y\":-3.0},"
      "\"children\":[],\"enabled\":true,\"focusRequired\":[],\"handle\":\"H2\","
      "\"name\":\"Field f\",\"role\":\"AXTextField\","
      "\"settableStringAttributes\":[\"AXValue\",\"AXSelectedText\"],\"value\":\"hello\"}"
      "],\"pid\":4711,\"window\":\"77\"}");
}

TEST_F(SnapshotTest, HandlesAreDistinctVersion4UuidsAndStable) {
  Element window = test::window_element();
  // Each button gets a different id and title, so the nodes can be told apart by more than their
  // handles.
  for (int i = 0; i < 20; ++i) window.child(button("b" + std::to_string(i), std::to_string(i)));
  load({window});
  const JsonValue first = snapshot_ok();
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (const std::string& handle : handles(first)) {
    EXPECT_TRUE(std::regex_match(handle, shape)) << handle;
    seen.insert(handle);
  }
  // One window and 20 buttons make 21; the set drops duplicates, so a repeated handle would give a
  // smaller size.
  EXPECT_EQ(seen.size(), 21u);
  // The texts are compared with their handles in place, so a handle made anew for the second
  // snapshot would show up here.
  EXPECT_EQ(mac_wire::write_json(snapshot_ok()), mac_wire::write_json(first));
}

TEST_F(SnapshotTest, PermissionGrantedAfterRefusal) {
  load({test::window_element().child(button("ok", "OK"))}, /*trusted=*/false);
  const mac_wire::OperationResult refused = session().snapshot();
  ASSERT_NE(test_support::error_of(refused), nullptr);
  EXPECT_EQ(*test_support::error_of(refused), ErrorCode::kPermissionRequired);
  // The trust test comes before the reading and the registry, so a refusal costs no accessibility
  // call.
  EXPECT_EQ(macsim::ax_calls(), 0);

  macsim::set_trusted(true);
  // The same session succeeds now, because the refusal returned before anything was initialized.
  EXPECT_EQ(names(snapshot_ok()), (Names{"Notes", "OK"}));
}

TEST_F(SnapshotTest, WindowNotFoundLeavesTheSessionFreshUntilTheWindowExists) {
  Element other = test::window_element("other");
  // The session is bound to window 77, so this window is listed by the application but does not
  // belong.
  other.window(78);
  // The three desktops fail at successive points: no application at all, an application without
  // windows, and an application with only a window that does not belong.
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
  }
  // The next snapshot begins again from the start: it finds the window and walks it.
  load({other, test::window_element().child(button("ok", "OK"))});
  EXPECT_EQ(names(snapshot_ok()), (Names{"Notes", "OK"}));
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXWindows"), 1);
}

// Window 78 is passed over, while both "First" and "Second" belong to 77. List order decides
// between them, and nothing of "Second" may appear.
TEST_F(SnapshotTest, WalksTheFirstWindowThatBelongs) {
  Element other = test::window_element("other", "Other").child(button("o", "O"));
  other.window(78);
  load({other, test::window_element("w1", "First").child(button("a", "A")),
        test::window_element("w2", "Second").child(button("b", "B"))});
  EXPECT_EQ(names(snapshot_ok()), (Names{"First", "A"}));
}

TEST_F(SnapshotTest, FirstSnapshotWalksOnceAndRepeatsOnlyObserve) {
  read_path_ = platform_macos::ax::ReadPath::kSingle;  // the plan of one request per attribute
  Element window = test::window_element();
  for (int i = 0; i < 10; ++i)
    window.child(button("b" + std::to_string(i), "Button " + std::to_string(i)));
  load({window});
  const JsonValue first = snapshot_ok();
  // The first snapshot asks for the window list once and for the children of each admitted element
  // once: the window and ten buttons make 11.
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXWindows"), 1);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXChildren"), 11);

  // From here on the counters cover the second snapshot alone.
  macsim::reset_calls();
  const JsonValue second = snapshot_ok();
  const long entries = static_cast<long>(handles(second).size());
  EXPECT_EQ(entries, 11);
  // These three zeros show that `initialize` was not entered again: no application element, no
  // window list and no children are requested.
  EXPECT_EQ(macsim::calls("AXUIElementCreateApplication"), 0);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXWindows"), 0);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXChildren"), 0);
  // One role read per registered element means that each was observed exactly once.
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
  // This 11 is the number of requests per element, 1 + 1 + 6 + 1 + 2, and only happens to equal
  // the number of entries; the total is 121.
  EXPECT_EQ(requests, 11 * entries);
  RecordProperty("requests_per_element", static_cast<int>(requests / entries));
}

// A later snapshot goes through the registered positions and reads no children, so a new element
// has no entry and no handle. The second repeat checks that it does not turn up with a delay
// either.
TEST_F(SnapshotTest, ElementAddedAfterTheFirstSnapshotNeverAppears) {
  load({test::window_element().child(button("ok", "OK"))});
  snapshot_ok();
  ASSERT_TRUE(macsim::append_child("win", button("late", "Late").json_text()));
  EXPECT_EQ(names(snapshot_ok()), (Names{"Notes", "OK"}));
  EXPECT_EQ(names(snapshot_ok()), (Names{"Notes", "OK"}));
}

// The walk registers Notes, Group, Inner and C at positions 0 to 3. Once "g" has vanished, only
// position 1 has no observation, so Inner is still listed although its parent is not.
TEST_F(SnapshotTest, UnobservableElementLeavesNodesAndChildren) {
  load({test::window_element()
            .child(element("g", "AXGroup")
                       .string_attribute("AXTitle", "Group")
                       .child(button("b", "Inner")))
            .child(button("c", "C"))});
  const JsonValue first = snapshot_ok();
  const std::string inner = handle_of(first, "Inner");
  const std::string c = handle_of(first, "C");

  ASSERT_TRUE(macsim::vanish("g"));
  const JsonValue second = snapshot_ok();
  EXPECT_EQ(names(second), (Names{"Notes", "Inner", "C"}));
  const JsonValue& window = (*test::at(second, "nodes").as_array())[0];
  // The comparison is exact: the group's handle is gone from the window's children, and Inner is
  // not moved up to take its place.
  EXPECT_EQ(test::at(window, "children"), JsonValue::array({JsonValue::string(c)}));
  for (const JsonValue& node : *test::at(second, "nodes").as_array()) {
    for (const JsonValue& child : *test::at(node, "children").as_array()) {
      // Inner is therefore a node that no other node names as a child.
      EXPECT_NE(test::string_of(child), inner);
    }
  }
  // The observable child of the unobservable group was observed: it can be pressed.
  EXPECT_EQ(test_support::error_of(session().perform(inner, mac_wire::Action{})), nullptr);
}

// The two rows reach the stale error by different conditions: in the first the observation at
// position 0 is missing, in the second the list of observations is empty because the walk admitted
// nothing.
TEST_F(SnapshotTest, UnobservableWindowElementMakesEverySnapshotStale) {
  struct Case {
    const char* label;
    Element window;
    bool vanish_after_first;
  };
  const std::vector<Case> table = {
      {"window vanished after the first snapshot", test::window_element().child(button("ok", "OK")),
       true},
      {"window without metadata: nothing registered",
       test::window_element().without_attribute("AXRole"), false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.label);
    // Each row needs its own session, since the registry from the row before would otherwise be
    // used again.
    new_session();
    load({c.window});
    std::string ok;
    if (c.vanish_after_first) {
      ok = handle_of(snapshot_ok(), "OK");
      ASSERT_TRUE(macsim::vanish("win"));
    }
    // In the second row the first attempt still builds the registry, so only the second attempt
    // can show that it is not rebuilt.
    for (int attempt = 0; attempt < 2; ++attempt) {
      macsim::reset_calls();
      const mac_wire::OperationResult result = session().snapshot();
      ASSERT_NE(test_support::error_of(result), nullptr);
      EXPECT_EQ(*test_support::error_of(result), ErrorCode::kObservationStale);
      if (attempt == 1) {  // the registry was made once and is not made again
        EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXWindows"), 0);
      }
    }
    // A failed snapshot records nothing: the button's observation from the first one stands.
    if (c.vanish_after_first) {
      EXPECT_EQ(test_support::error_of(session().perform(ok, mac_wire::Action{})), nullptr);
    }
  }
}

// The refusal returns before any element is observed, so the metadata from the first snapshot
// stays in the entries and the old handle works again once trust is back.
TEST_F(SnapshotTest, RefusedSnapshotKeepsRecordedMetadata) {
  load({test::window_element().child(button("ok", "OK"))});
  const std::string ok = handle_of(snapshot_ok(), "OK");
  macsim::set_trusted(false);
  macsim::reset_calls();
  const mac_wire::OperationResult result = session().snapshot();
  ASSERT_NE(test_support::error_of(result), nullptr);
  EXPECT_EQ(*test_support::error_of(result), ErrorCode::kPermissionRequired);
  EXPECT_EQ(macsim::ax_calls(), 0);
  macsim::set_trusted(true);
  EXPECT_EQ(test_support::error_of(session().perform(ok, mac_wire::Action{})), nullptr);
}

}  // namespace
}  // namespace kiv::mac_native
