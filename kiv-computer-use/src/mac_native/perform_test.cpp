/*
 * Runs perform against a simulated desktop and checks what it answers, how many changes reach the
 * target and when a handle's observation is spent. A test loads the window, takes a snapshot to
 * get a handle, may alter the desktop, and then performs. The simulator's contents and call
 * counters are shared by all these steps, so the counters are reset just before the performs whose
 * calls are to be counted. Two tables hold the refused and the accepted cases; the later tests
 * cover repeats, missing permission, unknown handles and missing bounds.
 */
#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <cctype>
#include <functional>

#include "test_support/session_test.h"

namespace kiv::mac_native {
namespace {

namespace test = test_support::session_test;

using mac_wire::ErrorCode;
using mac_wire::JsonValue;
using mac_wire::Operation;
using mac_wire::StringAttribute;
using test::button;
using test::element;
using test::Element;
using test::text_field;

// A default Action is a press: the accepted rows below find it counted as
// AXUIElementPerformAction:AXPress.
Operation press() { return mac_wire::Action{}; }
Operation set_value(std::string text) {
  return mac_wire::SetString{StringAttribute::kValue, std::move(text)};
}
Operation set_selected(std::string text) {
  return mac_wire::SetString{StringAttribute::kSelectedText, std::move(text)};
}
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}
const std::string kEmoji = "\xF0\x9F\x98\x80";      // outside the BMP: two code units
const std::string kEAcute = "\xC3\xA9";             // two bytes, one code unit
const std::string kByteOrderMark = "\xEF\xBB\xBF";  // U+FEFF

using Change = std::function<void()>;
void no_change() {}

class PerformTest : public test::SessionTest {
 protected:
  // Every element of the window, by name or value: "OK", the field "hello", "Off", "Plain", the
  // cut title, "Fails", the field "stuck" (refuses to be set), the disabled field "off".
  void load_window() {
    Element off = button("off", "Off").enabled(false);
    Element plain = element("plain", "AXButton").title("Plain");
    Element fails = button("fails", "Fails");
    // The press is offered but answers with an error, so the request does go out. "Plain" differs:
    // it has no AXPress and is refused before anything is sent.
    fails.error("perform:AXPress", -25204);
    Element set_fails = text_field("setfails", "stuck");
    set_fails.error("set:AXValue", -25204);
    Element off_field = text_field("offfield", "off").enabled(false);
    load({test::window_element()
              .child(button("ok", "OK"))
              .child(text_field("field", "hello"))
              .child(off)
              .child(plain)
              .child(button("long", std::string(600, 'a')))
              .child(fails)
              .child(set_fails)
              .child(off_field)});
  }
  // A new session with a snapshot taken; the handle of the element named (or valued) `text`.
  std::string observe(const std::string& text) {
    new_session();
    load_window();
    return handle_of(snapshot_ok(), text);
  }
  ErrorCode perform_error(const std::string& handle, Operation operation) {
    const mac_wire::OperationResult result = session().perform(handle, std::move(operation));
    const ErrorCode* code = test_support::error_of(result);
    EXPECT_NE(code, nullptr);
    // The value returned after an unexpected success only avoids a null dereference. It can equal
    // the code a caller expects, so it is the EXPECT_NE above that makes the test fail.
    return code != nullptr ? *code : ErrorCode::kPermissionRequired;
  }
  std::string outcome(const std::string& handle, Operation operation) {
    const mac_wire::OperationResult result = session().perform(handle, std::move(operation));
    // A refusal comes back as its error text, so a comparison with "dispatched" or "lost" fails
    // with the reason in the message.
    if (const ErrorCode* code = test_support::error_of(result)) {
      return mac_wire::error_code_text(*code);
    }
    const JsonValue& value = *test_support::value_of(result);
    EXPECT_EQ(value.as_object()->size(), 1u);
    return test::string_of(test::at(value, "outcome"));
  }
  long changes_sent() const {
    // Only the two calls that change the target are added up. Reads made while perform checks the
    // element are left out, so 0 means that it was refused before acting.
    return macsim::calls("AXUIElementPerformAction") +
           macsim::calls("AXUIElementSetAttributeValue");
  }
  // The observation of `handle` has been used up: the same operation again answers stale and
  // sends nothing.
  void expect_used_up(const std::string& handle, const Operation& operation) {
    // The count is compared with its earlier value, not with 0, because after an accepted
    // operation one change has already been sent.
    const long sent = changes_sent();
    EXPECT_EQ(perform_error(handle, operation), ErrorCode::kObservationStale);
    EXPECT_EQ(changes_sent(), sent);
  }
};

// The title in the window is 600 characters long but the snapshot shows 512 of them, so the handle
// has to be looked up by this cut name.
const std::string kCut(512, 'a');

TEST_F(PerformTest, RefusalsSendNothingAndUseUpTheObservation) {
  struct Case {
    const char* label;
    std::string name;
    Change change;
    Operation operation;
    ErrorCode expected;
  };
  const auto set = [](const char* id, const char* name, const char* value) {
    // The change is only prepared here and runs after the snapshot. Copying the pointers is enough
    // because callers pass string literals. A failed ASSERT_TRUE leaves this lambda, not the test.
    return [=] { ASSERT_TRUE(macsim::set_attribute(id, name, value)); };
  };
  // An element that is gone, differs in role or name, or no longer overlaps its observed bounds is
  // stale; sharing just an edge is no overlap. One that still matches but cannot take the
  // operation lacks the capability. Text is limited to 2000 UTF-16 code units: 1001 emoji make
  // 2002 and 1000 emoji plus "x" make 2001, both too long.
  const std::vector<Case> table = {
      {"vanished", "OK", [] { ASSERT_TRUE(macsim::vanish("ok")); }, press(),
       ErrorCode::kObservationStale},
      {"role changed", "OK", set("ok", "AXRole", "\"AXCheckBox\""), press(),
       ErrorCode::kObservationStale},
      {"role no longer usable", "OK", set("ok", "AXRole", "\"\""), press(),
       ErrorCode::kObservationStale},
      {"title changed", "OK", set("ok", "AXTitle", "\"Cancel\""), press(),
       ErrorCode::kObservationStale},
      {"name gone", "OK", [] { ASSERT_TRUE(macsim::remove_attribute("ok", "AXTitle")); }, press(),
       ErrorCode::kObservationStale},
      {"moved away", "OK", set("ok", "AXPosition", "{\"point\":[500,500]}"), press(),
       ErrorCode::kObservationStale},
      {"touches along the right edge", "OK", set("ok", "AXPosition", "{\"point\":[90,20]}"),
       press(), ErrorCode::kObservationStale},
      {"touches along the top edge", "OK", set("ok", "AXPosition", "{\"point\":[10,-4]}"), press(),
       ErrorCode::kObservationStale},
      {"bounds unavailable now", "OK",
       [] { ASSERT_TRUE(macsim::remove_attribute("ok", "AXSize")); }, press(),
       ErrorCode::kObservationStale},
      {"disabled now", "OK", set("ok", "AXEnabled", "false"), press(),
       ErrorCode::kCapabilityMissing},
      {"disabled press", "Off", no_change, press(), ErrorCode::kCapabilityMissing},
      {"disabled set_string", "off", no_change, set_value("x"), ErrorCode::kCapabilityMissing},
      {"cut name, press", kCut, no_change, press(), ErrorCode::kCapabilityMissing},
      {"cut name, set_string", kCut, no_change, set_value("x"), ErrorCode::kCapabilityMissing},
      {"no AXPress", "Plain", no_change, press(), ErrorCode::kCapabilityMissing},
      {"empty selected text", "hello", no_change, set_selected(""), ErrorCode::kActionInvalid},
      {"2001 ASCII", "hello", no_change, set_value(std::string(2001, 'x')),
       ErrorCode::kActionInvalid},
      {"1001 outside the BMP", "hello", no_change, set_value(repeat(kEmoji, 1001)),
       ErrorCode::kActionInvalid},
      {"1000 outside the BMP and one more unit", "hello", no_change,
       set_selected(repeat(kEmoji, 1000) + "x"), ErrorCode::kActionInvalid},
      {"2001 two-byte characters", "hello", no_change, set_value(repeat(kEAcute, 2001)),
       ErrorCode::kActionInvalid},
      {"not settable", "OK", no_change, set_value("x"), ErrorCode::kCapabilityMissing},
      {"too long and not settable: the text is tested first", "OK", no_change,
       set_value(std::string(2001, 'x')), ErrorCode::kActionInvalid},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.label);
    // A new session and desktop for each row keep its change and its used-up observation away from
    // the next row.
    const std::string handle = observe(c.name);
    c.change();
    // Reset after the snapshot and the change, so that only calls made by perform are counted.
    macsim::reset_calls();
    EXPECT_EQ(perform_error(handle, c.operation), c.expected);
    EXPECT_EQ(changes_sent(), 0);
    // Also holds for invalid text: the second answer is stale, not kActionInvalid, so the
    // observation is looked at before the text.
    expect_used_up(handle, c.operation);
  }
}

TEST_F(PerformTest, AcceptedOperationsReachTheTargetOnce) {
  struct Case {
    const char* label;
    std::string name;
    Change change;
    Operation operation;
    const char* outcome;
    const char* call;
    const char* element_id;  // whose AXValue is checked afterwards, or null
    std::string value_after;
  };
  const auto set = [](const char* id, const char* name, const char* value) {
    return [=] { ASSERT_TRUE(macsim::set_attribute(id, name, value)); };
  };
  // The element's present state decides: a button enabled since the snapshot can be pressed, and a
  // changed value does not make a field stale. The length limit is inclusive and counts code
  // units, not bytes: 2000 two-byte characters are 4000 bytes and pass. A request that the element
  // refuses was still sent, so it gives the outcome "lost" and not an error.
  const std::vector<Case> table = {
      {"press", "OK", no_change, press(), "dispatched", "AXUIElementPerformAction:AXPress", nullptr,
       ""},
      {"moved a little", "OK", set("ok", "AXPosition", "{\"point\":[13,22]}"), press(),
       "dispatched", "AXUIElementPerformAction:AXPress", nullptr, ""},
      {"enabled since the observation", "Off", set("off", "AXEnabled", "true"), press(),
       "dispatched", "AXUIElementPerformAction:AXPress", nullptr, ""},
      {"empty AXValue", "hello", no_change, set_value(""), "dispatched",
       "AXUIElementSetAttributeValue:AXValue", "field", "\"\""},
      {"value changed since the observation", "hello", set("field", "AXValue", "\"other\""),
       set_value("new"), "dispatched", "AXUIElementSetAttributeValue:AXValue", "field", "\"new\""},
      {"a text that begins with U+FEFF reaches the target whole", "hello", no_change,
       set_value(kByteOrderMark + "new"), "dispatched", "AXUIElementSetAttributeValue:AXValue",
       "field", "\"" + kByteOrderMark + "new\""},
      {"2000 ASCII", "hello", no_change, set_value(std::string(2000, 'x')), "dispatched",
       "AXUIElementSetAttributeValue:AXValue", nullptr, ""},
      {"1000 outside the BMP", "hello", no_change, set_value(repeat(kEmoji, 1000)), "dispatched",
       "AXUIElementSetAttributeValue:AXValue", nullptr, ""},
      {"2000 two-byte characters", "hello", no_change, set_selected(repeat(kEAcute, 2000)),
       "dispatched", "AXUIElementSetAttributeValue:AXSelectedText", nullptr, ""},
      {"press refused by the element", "Fails", no_change, press(), "lost",
       "AXUIElementPerformAction:AXPress", nullptr, ""},
      {"set refused by the element", "stuck", no_change, set_value("x"), "lost",
       "AXUIElementSetAttributeValue:AXValue", nullptr, ""},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.label);
    const std::string handle = observe(c.name);
    c.change();
    macsim::reset_calls();
    EXPECT_EQ(outcome(handle, c.operation), c.outcome);
    EXPECT_EQ(macsim::calls(c.call), 1);
    // Together with the count above, this shows that the expected call was the only change sent.
    EXPECT_EQ(changes_sent(), 1);
    if (c.element_id) {
      EXPECT_EQ(macsim::attribute_json(c.element_id, "AXValue"), c.value_after);
    }
    // A "lost" operation uses the observation up as well, so it cannot be repeated without
    // observing again.
    expect_used_up(handle, c.operation);
  }
}

TEST_F(PerformTest, EachObservationAllowsOnePerform) {
  const std::string ok = observe("OK");
  // This second snapshot in the same session leaves the handle in `ok` valid: handles last across
  // snapshots.
  const std::string field = handle_of(snapshot_ok(), "hello");

  EXPECT_EQ(outcome(ok, press()), "dispatched");
  macsim::reset_calls();
  EXPECT_EQ(perform_error(ok, press()), ErrorCode::kObservationStale);
  EXPECT_EQ(changes_sent(), 0);

  // A refused perform uses the observation up too.
  EXPECT_EQ(perform_error(field, set_value(std::string(2001, 'x'))), ErrorCode::kActionInvalid);
  EXPECT_EQ(perform_error(field, set_value("fine")), ErrorCode::kObservationStale);
  // The snapshot records the title "Cancel", so once the title is "OK" again the button no longer
  // matches its latest observation. The first perform is stale for that reason and the second
  // finds the observation used up.
  ASSERT_TRUE(macsim::set_attribute("ok", "AXTitle", "\"Cancel\""));
  snapshot_ok();
  ASSERT_TRUE(macsim::set_attribute("ok", "AXTitle", "\"OK\""));
  EXPECT_EQ(perform_error(ok, press()), ErrorCode::kObservationStale);
  EXPECT_EQ(perform_error(ok, press()), ErrorCode::kObservationStale);
  EXPECT_EQ(changes_sent(), 0);

  // A snapshot records again.
  snapshot_ok();
  // One snapshot renews every handle used here, including those whose observations were spent.
  EXPECT_EQ(outcome(ok, press()), "dispatched");
  EXPECT_EQ(outcome(field, set_value("fine")), "dispatched");
}

TEST_F(PerformTest, WithoutPermissionTheObservationStays) {
  for (const char* name : {"OK", "hello"}) {
    SCOPED_TRACE(name);
    const Operation operation = std::string(name) == "OK" ? press() : set_value("x");
    const std::string handle = observe(name);
    macsim::set_trusted(false);
    macsim::reset_calls();
    EXPECT_EQ(perform_error(handle, operation), ErrorCode::kPermissionRequired);
    // Not even a read may be made without permission, hence the count of all accessibility calls
    // and not just of changes.
    EXPECT_EQ(macsim::ax_calls(), 0);
    macsim::set_trusted(true);
    // The same handle works with no new snapshot in between, which shows that the refusal did not
    // spend the observation.
    EXPECT_EQ(outcome(handle, operation), "dispatched");
  }
}

TEST_F(PerformTest, UnknownHandlesAreStale) {
  load_window();
  const std::string some = "00000000-0000-4000-8000-000000000000";
  // No snapshot has been taken yet, so no handle is known; the answer is stale, just as it is
  // later for a handle that was never given out.
  EXPECT_EQ(perform_error(some, press()), ErrorCode::kObservationStale);
  const std::string ok = handle_of(snapshot_ok(), "OK");
  std::string upper = ok;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  macsim::reset_calls();
  EXPECT_EQ(perform_error(some, press()), ErrorCode::kObservationStale);
  // A UUID made of digits alone has no upper-case form. `upper` would then be the real handle, and
  // performing on it would spend the observation needed at the end.
  if (upper != ok) {
    EXPECT_EQ(perform_error(upper, press()), ErrorCode::kObservationStale);
  }
  EXPECT_EQ(changes_sent(), 0);
  // They used up nothing.
  EXPECT_EQ(outcome(ok, press()), "dispatched");
}

// Observed bounds of all zeros can never overlap.
TEST_F(PerformTest, UnavailableObservedBoundsAreStale) {
  load_window();
  ASSERT_TRUE(macsim::remove_attribute("ok", "AXPosition"));
  const std::string ok = handle_of(snapshot_ok(), "OK");
  // The button now has bounds that start at the same corner as the all-zero observed ones, so it
  // is the observed lack of area that rules out an overlap.
  ASSERT_TRUE(macsim::set_attribute("ok", "AXPosition", "{\"point\":[0,0]}"));
  EXPECT_EQ(perform_error(ok, press()), ErrorCode::kObservationStale);
}

}  // namespace
}  // namespace kiv::mac_native
