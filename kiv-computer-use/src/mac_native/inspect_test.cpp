#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <cctype>
#include <functional>

#include "mac_wire/json_writer.h"
#include "test_support/session_test.h"

namespace kiv::mac_native {
namespace {

namespace test = test_support::session_test;

using mac_wire::ErrorCode;
using mac_wire::JsonValue;
using test::at;
using test::button;

class InspectTest : public test::SessionTest {
 protected:
  // A window with a button "OK" and a text field.
  JsonValue load_and_snapshot() {
    load({test::window_element().child(button("ok", "OK")).child(test::text_field("f", "hello"))});
    return snapshot_ok();
  }
  ErrorCode inspect_error(const std::string& handle) {
    const mac_wire::OperationResult result = session().inspect(handle);
    const ErrorCode* code = test_support::error_of(result);
    EXPECT_NE(code, nullptr);
    return code != nullptr ? *code : ErrorCode::kActionInvalid;
  }
  JsonValue inspect_ok(const std::string& handle) {
    const mac_wire::OperationResult result = session().inspect(handle);
    const ErrorCode* code = test_support::error_of(result);
    EXPECT_EQ(code, nullptr) << mac_wire::error_code_text(*code);
    return code == nullptr ? *test_support::value_of(result) : JsonValue();
  }
  // The handle of the window element: the first node of a snapshot.
  static std::string window_handle(const JsonValue& snapshot) {
    return test::string_of(at((*at(snapshot, "nodes").as_array())[0], "handle"));
  }
  JsonValue children(const JsonValue& inspected) { return at(at(inspected, "node"), "children"); }
};

TEST_F(InspectTest, GivesTheSnapshotObjectWithPidAndWindow) {
  const JsonValue snapshot = load_and_snapshot();
  const JsonValue& nodes = at(snapshot, "nodes");
  for (std::size_t i = 0; i < nodes.as_array()->size(); ++i) {
    const JsonValue& listed = (*nodes.as_array())[i];
    const JsonValue inspected = inspect_ok(test::string_of(at(listed, "handle")));
    EXPECT_EQ(mac_wire::write_json(inspected),
              "{\"node\":" + mac_wire::write_json(listed) + ",\"pid\":4711,\"window\":\"77\"}");
  }
}

TEST_F(InspectTest, StaleBeforeTheFirstSnapshotAndForUnknownHandles) {
  load({test::window_element().child(button("ok", "OK"))});
  EXPECT_EQ(inspect_error("00000000-0000-4000-8000-000000000000"), ErrorCode::kObservationStale);
  const std::string window = window_handle(snapshot_ok());
  std::string upper = window;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(upper, window);
  for (const std::string& handle : {upper, std::string(""), window + " ", window.substr(0, 35)}) {
    EXPECT_EQ(inspect_error(handle), ErrorCode::kObservationStale) << handle;
  }
}

TEST_F(InspectTest, WithoutPermissionTheAnswerIsPermissionRequired) {
  const std::string window = window_handle(load_and_snapshot());
  macsim::set_trusted(false);
  macsim::reset_calls();
  EXPECT_EQ(inspect_error(window), ErrorCode::kPermissionRequired);
  EXPECT_EQ(macsim::ax_calls(), 0);
}

// An element that can no longer be observed is stale, and the refused inspect keeps what was
// recorded: the window still lists it among its children.
TEST_F(InspectTest, AnUnobservableElementIsStaleAndKeepsItsRecord) {
  struct Case {
    const char* label;
    std::function<void()> change;
  };
  const Case table[] = {
      {"vanished", [] { ASSERT_TRUE(macsim::vanish("ok")); }},
      {"role no longer usable", [] { ASSERT_TRUE(macsim::set_attribute("ok", "AXRole", "\"\"")); }},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.label);
    new_session();
    const JsonValue snapshot = load_and_snapshot();
    const JsonValue& window = (*at(snapshot, "nodes").as_array())[0];
    const std::string ok = handle_of(snapshot, "OK");
    c.change();
    EXPECT_EQ(inspect_error(ok), ErrorCode::kObservationStale);
    EXPECT_EQ(children(inspect_ok(window_handle(snapshot))), at(window, "children"));
  }
}

// "children" lists the children recorded as observable before this inspect, not a fresh reading.
TEST_F(InspectTest, ChildrenAreTheRecordedOnes) {
  load({test::window_element().child(button("ok", "OK")).child(button("late", "Later"))});
  const JsonValue first = snapshot_ok();
  const std::string window = window_handle(first);
  const std::string later = handle_of(first, "Later");
  ASSERT_TRUE(macsim::remove_attribute("late", "AXRole"));
  const JsonValue snapshot = snapshot_ok();
  const std::string ok = handle_of(snapshot, "OK");
  EXPECT_EQ(test_support::node_named(snapshot, "Later"), nullptr);

  ASSERT_TRUE(macsim::set_attribute("late", "AXRole", "\"AXButton\""));
  EXPECT_EQ(children(inspect_ok(window)), JsonValue::array({JsonValue::string(ok)}));

  // A perform takes the record out, so the parent no longer lists the child.
  ASSERT_EQ(test_support::error_of(session().perform(ok, mac_wire::Action{})), nullptr);
  EXPECT_EQ(children(inspect_ok(window)), JsonValue::array());

  inspect_ok(later);
  inspect_ok(ok);
  EXPECT_EQ(children(inspect_ok(window)),
            JsonValue::array({JsonValue::string(ok), JsonValue::string(later)}));
}

TEST_F(InspectTest, RecordsTheNewObservation) {
  const JsonValue snapshot = load_and_snapshot();
  const std::string ok = handle_of(snapshot, "OK");
  ASSERT_TRUE(macsim::set_attribute("ok", "AXTitle", "\"Done\""));
  const JsonValue inspected = inspect_ok(ok);
  EXPECT_EQ(test::string_of(at(at(inspected, "node"), "name")), "Done");
  // The new record, with the new name, allows a perform (one compared with the old name would be
  // stale), and after the perform an inspect allows another.
  EXPECT_EQ(test_support::error_of(session().perform(ok, mac_wire::Action{})), nullptr);
  inspect_ok(ok);
  EXPECT_EQ(test_support::error_of(session().perform(ok, mac_wire::Action{})), nullptr);
  EXPECT_EQ(macsim::calls("AXUIElementPerformAction:AXPress"), 2);
}

TEST_F(InspectTest, ReadsOnlyTheAddressedElement) {
  read_path_ = platform_macos::ax::ReadPath::kSingle;  // the plan of one request per attribute
  const JsonValue snapshot = load_and_snapshot();
  macsim::reset_calls();
  inspect_ok(handle_of(snapshot, "OK"));
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXRole"), 1);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXChildren"), 0);
}

}  // namespace
}  // namespace kiv::mac_native
