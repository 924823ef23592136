// Accessibility calls of the stand-in: the platform's error codes, the application element,
// settable attributes, actions and press effects, trust, idle time and call counts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using macsim_test::copy;
using macsim_test::Str;
using macsim_test::units;

// Runs the accessibility calls against a simulated desktop and checks the error codes, the
// returned objects and the state the desktop is left in. The fixture loads small_desktop before
// each test; tests that need a particular layout, injected errors or press effects then load their
// own JSON over it. Two kinds of call meet on that one desktop: the AX functions, used as a
// program would use them, and the macsim functions, which change it or read it back from outside.
// References from copy and create calls are owned by the test and released by hand, while Str
// releases its own string at the end of its scope.
class Accessibility : public ::testing::Test {
 protected:
  void SetUp() override { macsim::load_desktop_or_die(macsim_test::small_desktop); }
};

// Each kind of AXUIElement call, on a given element, releasing whatever it copied.
struct NamedCall {
  // Printed when an expectation fails, but also compared:
  // EveryCallFailingALateFailingPressAndChangesWhileReading picks the expected error by the name
  // "pid", so renaming that entry changes what the test demands.
  const char* name;
  std::function<AXError(AXUIElementRef)> call;
};

// The order of the entries is part of the contract, because InjectedErrorsComeBackForEachCall
// pairs calls[i] with expected[i]. A new entry needs an expected code at the same position, or
// that loop reads past the end of its table. The backend looks up injected errors under the keys
// "AXRole", "actions", "settable:AXValue", "perform:AXPress", "set:AXValue", "pid" and "window",
// in this order.
std::vector<NamedCall> every_call() {
  return {
      {"copy AXRole",
       [](AXUIElementRef e) {
         // Starts null so that a failed copy leaves nothing to release; CFRelease of a null
         // reference aborts the process.
         CFTypeRef value = nullptr;
         AXError code = copy(e, "AXRole", &value);
         if (value != nullptr) CFRelease(value);
         return code;
       }},
      {"action names",
       [](AXUIElementRef e) {
         CFArrayRef names = nullptr;
         AXError code = AXUIElementCopyActionNames(e, &names);
         if (names != nullptr) CFRelease(names);
         return code;
       }},
      {"settable",
       [](AXUIElementRef e) {
         Boolean settable = 0;
         // The temporary Str lives until the end of the full expression, so its string is still
         // valid while the call runs.
         return AXUIElementIsAttributeSettable(e, Str("AXValue").get(), &settable);
       }},
      {"perform",
       [](AXUIElementRef e) { return AXUIElementPerformAction(e, Str("AXPress").get()); }},
      {"set",
       [](AXUIElementRef e) {
         return AXUIElementSetAttributeValue(e, Str("AXValue").get(), Str("v").get());
       }},
      {"pid",
       [](AXUIElementRef e) {
         pid_t pid = 0;
         return AXUIElementGetPid(e, &pid);
       }},
      {"window",
       [](AXUIElementRef e) {
         CGWindowID window = 0;
         return _AXUIElementGetWindow(e, &window);
       }},
  };
}

TEST_F(Accessibility, InjectedErrorsComeBackForEachCall) {
  AXUIElementRef broken = macsim::copy_element("broken");
  // One code per entry of every_call(), in its order. The kAXErrorAPIDisabled for the action names
  // is injected on the element and has nothing to do with trust, which is on here.
  const std::vector<AXError> expected = {
      kAXErrorCannotComplete, kAXErrorAPIDisabled,      kAXErrorFailure, kAXErrorFailure,
      kAXErrorCannotComplete, kAXErrorInvalidUIElement, kAXErrorNoValue};
  const std::vector<NamedCall> calls = every_call();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].call(broken), expected[i]) << calls[i].name;
  }
  CFRelease(broken);
}

TEST_F(Accessibility, EveryCallFailsAlikeOnAVanishedElementAnUnknownProcessAndWithoutTrust) {
  // Copied before the element vanishes, because the test needs a reference that outlives what it
  // refers to.
  AXUIElementRef label = macsim::copy_element("label");
  // No application of the desktop has pid 999, so reach() finds none and answers
  // kAXErrorCannotComplete before looking at the attribute or action asked for.
  AXUIElementRef stranger = AXUIElementCreateApplication(999);
  ASSERT_NE(stranger, nullptr);  // created anyway, as on the platform
  ASSERT_TRUE(macsim::vanish("label"));
  for (const NamedCall& call : every_call()) {
    EXPECT_EQ(call.call(label), kAXErrorInvalidUIElement) << call.name;
    EXPECT_EQ(call.call(stranger), kAXErrorCannotComplete) << call.name;
    EXPECT_EQ(call.call(nullptr), kAXErrorIllegalArgument) << call.name;
  }
  // This element is present and has no part in the failures above, so the errors that follow can
  // come only from the lost trust, which reach() checks before it looks at the element.
  AXUIElementRef button = macsim::copy_element("button");
  macsim::set_trusted(false);
  EXPECT_FALSE(AXIsProcessTrusted());
  for (const NamedCall& call : every_call()) {
    EXPECT_EQ(call.call(button), kAXErrorAPIDisabled) << call.name;
  }
  macsim::set_trusted(true);
  EXPECT_TRUE(AXIsProcessTrusted());
  // The references are still owned although one element has vanished and one process never
  // existed. The casts give the list a single type, which the loop needs to deduce it.
  for (CFTypeRef ref : {static_cast<CFTypeRef>(label), static_cast<CFTypeRef>(stranger),
                        static_cast<CFTypeRef>(button)}) {
    CFRelease(ref);
  }
}

TEST_F(Accessibility, MissingValuesAndIllegalArguments) {
  AXUIElementRef field = macsim::copy_element("field");
  AXUIElementRef button = macsim::copy_element("button");
  // Stays null through the three failing copies below, which shows that a failed copy does not
  // write to its output.
  CFTypeRef value = nullptr;
  EXPECT_EQ(copy(field, "AXTitle", &value), kAXErrorAttributeUnsupported);     // not present
  EXPECT_EQ(copy(field, "AXDescription", &value), kAXErrorNoValue);            // present as null
  EXPECT_EQ(copy(field, "AXChildren", &value), kAXErrorAttributeUnsupported);  // no "children"
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(AXUIElementCopyAttributeValue(field, Str("AXRole").get(), nullptr),
            kAXErrorIllegalArgument);
  EXPECT_EQ(AXUIElementCopyAttributeValue(field, nullptr, &value), kAXErrorIllegalArgument);
  // A string where an element belongs.
  Str not_element("field");
  EXPECT_EQ(copy(reinterpret_cast<AXUIElementRef>(not_element.get()), "AXRole", &value),
            kAXErrorIllegalArgument);

  // The button lists AXPress and AXShowMenu, and an action outside the element's list is refused
  // before its effects are considered.
  EXPECT_EQ(AXUIElementPerformAction(button, Str("AXCancel").get()), kAXErrorActionUnsupported);
  // The button has a role and other attributes, but setting depends on the element's settable list
  // alone; a name outside it gives kAXErrorAttributeUnsupported whatever the value.
  EXPECT_EQ(AXUIElementSetAttributeValue(button, Str("AXTitle").get(), Str("x").get()),
            kAXErrorAttributeUnsupported);
  // AXValue is settable on this element, so it is the null value that is refused here and not the
  // attribute.
  EXPECT_EQ(AXUIElementSetAttributeValue(field, Str("AXValue").get(), nullptr),
            kAXErrorIllegalArgument);
  // Starts at a number other than the expected 5, so the check after the second call proves that
  // the call wrote it.
  CGWindowID window = 123;
  EXPECT_EQ(_AXUIElementGetWindow(field, &window), kAXErrorNoValue);  // no "window" key
  EXPECT_EQ(_AXUIElementGetWindow(button, &window), kAXErrorSuccess);
  EXPECT_EQ(window, 5u);
  pid_t pid = 0;
  EXPECT_EQ(AXUIElementGetPid(field, &pid), kAXErrorSuccess);
  EXPECT_EQ(pid, 101);  // its own "pid"
  EXPECT_EQ(AXUIElementGetPid(button, &pid), kAXErrorSuccess);
  EXPECT_EQ(pid, 100);  // the application's
  CFRelease(field);
  CFRelease(button);
}

// An element without "pid" reports the application under whose windows it is written, whatever
// its parent's pid and whichever application lists it through a ref; an appended element, the
// application of the element it is appended to.
TEST_F(Accessibility, AnElementWithoutAPidReportsTheApplicationThatListsIt) {
  // "inside" is written beneath "remote", which has pid 300, within a window of application 100,
  // and application 200 lists both again by reference. The three candidate pids for "inside" are
  // therefore 300, 200 and 100, and only the last is right.
  ASSERT_TRUE(macsim::load_desktop(R"({"applications": [
      {"pid": 100, "windows": [{"id": "w1", "children": [
        {"id": "remote", "pid": 300, "children": [{"id": "inside"}]}]}]},
      {"pid": 200, "windows": [{"id": "w2", "children": [{"ref": "inside"}, {"ref": "remote"}]}]}]})",
                                   nullptr));
  // Appends to an element that has its own pid: "appended" must report 100, the application of
  // "remote", and not the 300 that "remote" itself reports.
  ASSERT_TRUE(macsim::append_child("remote", R"({"id": "appended"})"));
  // The same rule through an effect, one level deeper: "pressed" goes under "inside", which
  // belongs to application 100.
  ASSERT_TRUE(macsim::apply_effect(R"({"target": "inside", "append_child": {"id": "pressed"}})"));
  const std::vector<std::pair<const char*, pid_t>> expected = {{"w1", 100},       {"remote", 300},
                                                               {"inside", 100},   {"w2", 200},
                                                               {"appended", 100}, {"pressed", 100}};
  for (const auto& [id, expected_pid] : expected) {
    AXUIElementRef element = macsim::copy_element(id);
    pid_t pid = 0;
    EXPECT_EQ(AXUIElementGetPid(element, &pid), kAXErrorSuccess);
    EXPECT_EQ(pid, expected_pid) << id;
    CFRelease(element);
  }

  // Reached through w2's AXChildren, "inside" still reports its own application.
  AXUIElementRef w2 = macsim::copy_element("w2");
  CFTypeRef children = nullptr;
  ASSERT_EQ(copy(w2, "AXChildren", &children), kAXErrorSuccess);
  pid_t pid = 0;
  // Index 0 is "inside", since the list keeps the order written in the JSON. The item is borrowed
  // from the array, so it is used before the array is released and gets no release of its own.
  EXPECT_EQ(AXUIElementGetPid(static_cast<AXUIElementRef>(
                                  CFArrayGetValueAtIndex(static_cast<CFArrayRef>(children), 0)),
                              &pid),
            kAXErrorSuccess);
  EXPECT_EQ(pid, 100);
  CFRelease(children);
  CFRelease(w2);
}

// The application element is answered apart from ordinary elements: the backend knows AXRole and
// AXWindows for it and calls other names unsupported, which is why AXTitle fails below.
TEST_F(Accessibility, TheApplicationElement) {
  AXUIElementRef app = AXUIElementCreateApplication(100);
  CFTypeRef role = nullptr;
  ASSERT_EQ(copy(app, "AXRole", &role), kAXErrorSuccess);
  EXPECT_EQ(units(role), u"AXApplication");
  pid_t pid = 0;
  EXPECT_EQ(AXUIElementGetPid(app, &pid), kAXErrorSuccess);
  EXPECT_EQ(pid, 100);
  CGWindowID window = 0;
  // Asks only that the call does not succeed and leaves the exact code open.
  EXPECT_NE(_AXUIElementGetWindow(app, &window), kAXErrorSuccess);
  CFTypeRef title = nullptr;
  EXPECT_EQ(copy(app, "AXTitle", &title), kAXErrorAttributeUnsupported);

  // A window that vanishes leaves AXWindows.
  ASSERT_TRUE(macsim::vanish("win"));
  CFTypeRef windows = nullptr;
  ASSERT_EQ(copy(app, "AXWindows", &windows), kAXErrorSuccess);
  // With its one window gone the application still answers successfully, with an empty array and
  // not an error. The list is built anew for each copy, so the change shows at once.
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(windows)), 0);
  CFRelease(windows);
  CFRelease(role);
  CFRelease(app);
}

// Asking whether an attribute is settable succeeds either way; the answer is in the output and not
// in the error code.
TEST_F(Accessibility, SettableAttributesReadBackWhatWasSet) {
  AXUIElementRef field = macsim::copy_element("field");
  Boolean settable = 0;
  ASSERT_EQ(AXUIElementIsAttributeSettable(field, Str("AXValue").get(), &settable),
            kAXErrorSuccess);
  EXPECT_TRUE(settable);
  // Set to the opposite of the expected answer, as the 0 above was, so a call that left the output
  // alone would fail the check.
  settable = 1;
  ASSERT_EQ(AXUIElementIsAttributeSettable(field, Str("AXSelectedText").get(), &settable),
            kAXErrorSuccess);
  EXPECT_FALSE(settable);

  // The baseline is taken before the inner scope creates its string. When the scope ends that
  // string is released, so the total can return to the baseline only if the set call kept no
  // reference.
  const long before = macsim::outstanding();
  {
    // The four bytes are U+1F600 in UTF-8, held as two UTF-16 units inside the string. The value
    // thus passes from UTF-8 to UTF-16 and back, and the later checks look at both forms.
    Str text("new \xF0\x9F\x98\x80 text");
    ASSERT_EQ(AXUIElementSetAttributeValue(field, Str("AXValue").get(), text.get()),
              kAXErrorSuccess);
  }
  EXPECT_EQ(macsim::outstanding(), before);  // the stand-in keeps no retain on what it was given
  CFTypeRef value = nullptr;
  ASSERT_EQ(copy(field, "AXValue", &value), kAXErrorSuccess);
  EXPECT_EQ(units(value), u"new \U0001F600 text");
  CFRelease(value);
  EXPECT_EQ(macsim::attribute_json("field", "AXValue"), "\"new \xF0\x9F\x98\x80 text\"");

  // An empty string is a real value: setting it succeeds and it reads back as two quotes, unlike a
  // null, which would give kAXErrorNoValue.
  ASSERT_EQ(AXUIElementSetAttributeValue(field, Str("AXValue").get(), Str("").get()),
            kAXErrorSuccess);
  EXPECT_EQ(macsim::attribute_json("field", "AXValue"), "\"\"");
  CFRelease(field);
}

TEST_F(Accessibility, PressAppliesItsEffectsOtherActionsDoNot) {
  AXUIElementRef button = macsim::copy_element("button");
  CFArrayRef names = nullptr;
  ASSERT_EQ(AXUIElementCopyActionNames(button, &names), kAXErrorSuccess);
  ASSERT_EQ(CFArrayGetCount(names), 2);
  EXPECT_EQ(units(CFArrayGetValueAtIndex(names, 0)), u"AXPress");
  EXPECT_EQ(units(CFArrayGetValueAtIndex(names, 1)), u"AXShowMenu");
  // Released before the variable is used for the second list, which would otherwise lose the only
  // reference to the first.
  CFRelease(names);
  AXUIElementRef label = macsim::copy_element("label");
  ASSERT_EQ(AXUIElementCopyActionNames(label, &names), kAXErrorSuccess);
  EXPECT_EQ(CFArrayGetCount(names), 0);  // no "actions": an empty list
  CFRelease(names);

  // A listed action other than AXPress reports success without running the on_press effects, so
  // the label must still read "idle" here and change only after the press.
  EXPECT_EQ(AXUIElementPerformAction(button, Str("AXShowMenu").get()), kAXErrorSuccess);
  EXPECT_EQ(macsim::attribute_json("label", "AXValue"), "\"idle\"");
  EXPECT_EQ(AXUIElementPerformAction(button, Str("AXPress").get()), kAXErrorSuccess);
  EXPECT_EQ(macsim::attribute_json("label", "AXValue"), "\"pressed\"");
  CFRelease(button);
  CFRelease(label);
}

// Each effect, applied through the test interface and from a press.
TEST_F(Accessibility, Effects) {
  AXUIElementRef window = macsim::copy_element("win");
  // Makes a fresh copy for each count, because an array already copied does not follow later
  // changes. The array is released before returning, so repeated counts leave nothing behind.
  auto child_count = [&] {
    CFTypeRef children = nullptr;
    EXPECT_EQ(copy(window, "AXChildren", &children), kAXErrorSuccess);
    const CFIndex count = CFArrayGetCount(static_cast<CFArrayRef>(children));
    CFRelease(children);
    return count;
  };
  ASSERT_EQ(child_count(), 5);

  EXPECT_TRUE(macsim::apply_effect(R"({"target": "label", "vanish": true})"));
  EXPECT_EQ(child_count(), 3);  // both listings of "label" leave

  // Goes from 3 children to 4. The child of the new element is a reference to the existing button,
  // so no second button is created.
  EXPECT_TRUE(macsim::apply_effect(
      R"({"target": "win", "append_child": {"id": "late", "attributes": {"AXRole": "AXButton"},
          "children": [{"ref": "button"}]}})"));
  EXPECT_EQ(child_count(), 4);
  AXUIElementRef late = macsim::copy_element("late");
  pid_t pid = 0;
  EXPECT_EQ(AXUIElementGetPid(late, &pid), kAXErrorSuccess);
  EXPECT_EQ(pid, 100);  // the parent's process

  // Attributes can hold plain values and references to elements. The reference is stored by id and
  // reads back as compact JSON, which is why the expected text has no space after the colon.
  EXPECT_TRUE(macsim::apply_effect(
      R"({"target": "late", "attributes": {"AXTitle": "Late", "AXParent": {"ref": "win"}}})"));
  EXPECT_EQ(macsim::attribute_json("late", "AXTitle"), "\"Late\"");
  EXPECT_EQ(macsim::attribute_json("late", "AXParent"), R"({"ref":"win"})");

  // Trust belongs to the whole desktop, so this effect names no target.
  EXPECT_TRUE(macsim::apply_effect(R"({"trusted": false})"));
  EXPECT_FALSE(AXIsProcessTrusted());
  EXPECT_TRUE(macsim::apply_effect(R"({"trusted": true})"));

  // What does not fit, or names an unknown id, changes nothing.
  EXPECT_FALSE(macsim::apply_effect(R"({"target": "nobody", "vanish": true})"));
  // "late" already exists, and an id may be used once; the append is refused, and the count below
  // stays at 4.
  EXPECT_FALSE(macsim::apply_effect(R"({"target": "win", "append_child": {"id": "late"}})"));
  EXPECT_FALSE(
      macsim::apply_effect(R"({"target": "late", "attributes": {"AXTitle": {"ref": "x"}}})"));
  // A target with no change beside it is refused as well.
  EXPECT_FALSE(macsim::apply_effect(R"({"target": "late"})"));
  // Both the child count and the title are read again, so an effect that failed but had already
  // changed something would be noticed.
  EXPECT_EQ(child_count(), 4);
  EXPECT_EQ(macsim::attribute_json("late", "AXTitle"), "\"Late\"");

  // The test interface's own changes.
  EXPECT_TRUE(macsim::set_attribute("late", "AXEnabled", "false"));
  EXPECT_EQ(macsim::attribute_json("late", "AXEnabled"), "false");
  EXPECT_TRUE(macsim::remove_attribute("late", "AXEnabled"));
  // An attribute that is not there gives no text at all, which differs from the two quotes of an
  // empty string value.
  EXPECT_EQ(macsim::attribute_json("late", "AXEnabled"), "");
  EXPECT_FALSE(macsim::set_attribute("nobody", "AXTitle", "\"x\""));
  EXPECT_TRUE(macsim::vanish("late"));  // its children stay
  AXUIElementRef button = macsim::copy_element("button");
  pid = 0;
  EXPECT_EQ(AXUIElementGetPid(button, &pid), kAXErrorSuccess);
  CFRelease(button);
  // Appending beneath an element that has vanished still works and still claims the new id, so the
  // repeat on the next line fails.
  EXPECT_TRUE(macsim::append_child("late", R"({"id": "later"})"));
  EXPECT_FALSE(macsim::append_child("late", R"({"id": "later"})"));  // the id is taken
  EXPECT_EQ(macsim::copy_element("nobody"), nullptr);

  // Press effects that vanish and change trust.
  ASSERT_TRUE(macsim::load_desktop(R"({"applications": [{"pid": 1, "windows": [
      {"id": "w", "children": [{"id": "b", "actions": ["AXPress"], "on_press": [
        {"target": "w", "append_child": {"id": "new"}},
        {"target": "b", "vanish": true},
        {"trusted": false}]}]}]}]})",
                                   nullptr));
  AXUIElementRef b = macsim::copy_element("b");
  EXPECT_EQ(macsim::copy_element("new"), nullptr);  // not there before the press
  // The press vanishes its own element and turns trust off, yet it succeeds: reach() checked both
  // before the effects ran, and the backend holds the element's definition until the result is
  // returned.
  EXPECT_EQ(AXUIElementPerformAction(b, Str("AXPress").get()), kAXErrorSuccess);
  EXPECT_FALSE(AXIsProcessTrusted());
  // Without this the next press would answer kAXErrorAPIDisabled, as trust is checked before the
  // vanished element is noticed.
  macsim::set_trusted(true);
  EXPECT_EQ(AXUIElementPerformAction(b, Str("AXPress").get()), kAXErrorInvalidUIElement);
  AXUIElementRef added = macsim::copy_element("new");
  EXPECT_NE(added, nullptr);
  // Elements of a replaced desktop are gone for the program's old references.
  CFTypeRef stale = nullptr;
  // "win" belonged to the desktop loaded by the fixture. The reference is still an object that
  // must be released below, but its element no longer answers.
  EXPECT_EQ(copy(window, "AXChildren", &stale), kAXErrorInvalidUIElement);

  for (CFTypeRef ref : {static_cast<CFTypeRef>(window), static_cast<CFTypeRef>(late),
                        static_cast<CFTypeRef>(b), static_cast<CFTypeRef>(added)}) {
    CFRelease(ref);
  }
}

// A target that misbehaves: every call failing for one element, a press that takes effect and
// then reports an error after a long wait, and the desktop changing as it is read.
TEST_F(Accessibility, EveryCallFailingALateFailingPressAndChangesWhileReading) {
  // For an injected error the exact key is tried first and "*" only if it is not found. So "dead"
  // answers -25205 for the pid and -25204 for the other calls, even for the AXPress it lists.
  macsim::load_desktop_or_die(R"json({"applications": [{"pid": 1, "windows": [
      {"id": "w", "attributes": {"AXRole": "AXWindow"},
       "on_copy": {"AXChildren": [{"target": "gone", "vanish": true}]},
       "children": [
         {"id": "dead", "errors": {"*": -25204, "pid": -25205}, "actions": ["AXPress"],
          "attributes": {"AXRole": "AXButton"}},
         {"id": "gone", "attributes": {"AXRole": "AXButton"}},
         {"id": "slow", "actions": ["AXPress"], "press_result": -25204, "press_latency_us": 20000,
          "attributes": {"AXRole": "AXButton", "AXValue": "before"},
          "on_press": [{"target": "slow", "attributes": {"AXValue": "after"}}]}]}]}]})json");
  AXUIElementRef dead = macsim::copy_element("dead");
  const std::vector<NamedCall> calls = every_call();
  for (const NamedCall& call : calls) {
    // "pid" names its own error; "*" answers every other call.
    const AXError expected =
        std::string(call.name) == "pid" ? kAXErrorAttributeUnsupported : kAXErrorCannotComplete;
    EXPECT_EQ(call.call(dead), expected) << call.name;
  }
  CFRelease(dead);

  AXUIElementRef gone = macsim::copy_element("gone");
  CFTypeRef role = nullptr;
  EXPECT_EQ(copy(gone, "AXRole", &role), kAXErrorSuccess);
  CFRelease(role);
  AXUIElementRef window = macsim::copy_element("w");
  CFTypeRef children = nullptr;
  // The array is built first and the on_copy effects run afterwards, so this copy holds all 3
  // children, while "gone" has vanished by the time the call returns.
  ASSERT_EQ(copy(window, "AXChildren", &children), kAXErrorSuccess);
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(children)), 3);  // copied before it vanished
  EXPECT_EQ(copy(gone, "AXRole", &role), kAXErrorInvalidUIElement);
  CFRelease(children);
  CFRelease(window);
  CFRelease(gone);

  AXUIElementRef slow = macsim::copy_element("slow");
  const auto started = std::chrono::steady_clock::now();
  // The backend applies the on_press effects, waits the 20000 microseconds and only then returns
  // press_result. An error from a press is therefore no proof that nothing happened.
  EXPECT_EQ(AXUIElementPerformAction(slow, Str("AXPress").get()), kAXErrorCannotComplete);
  // Only a lower bound is checked, so a slow machine cannot fail the test; the steady clock is
  // unaffected by changes to the system time.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::microseconds(20000));
  EXPECT_EQ(macsim::attribute_json("slow", "AXValue"), "\"after\"");  // the effect happened
  CFRelease(slow);
}

// AXChildren here is a stored attribute and not the element's own child list, so it takes the
// other path through copy_attribute, and vanished elements must be dropped there too.
TEST_F(Accessibility, AVanishedElementLeavesAnAXChildrenGivenAsAnAttribute) {
  ASSERT_TRUE(macsim::load_desktop(R"({"applications": [{"pid": 1, "windows": [
      {"id": "w", "attributes": {"AXChildren": [{"ref": "a"}, {"ref": "b"}], "AXTitleUIElement":
        {"ref": "b"}}}, {"id": "a"}, {"id": "b"}]}]})",
                                   nullptr));
  AXUIElementRef window = macsim::copy_element("w");
  ASSERT_TRUE(macsim::vanish("b"));
  CFTypeRef children = nullptr;
  ASSERT_EQ(copy(window, "AXChildren", &children), kAXErrorSuccess);
  ASSERT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(children)), 1);
  EXPECT_EQ(macsim::element_id(static_cast<AXUIElementRef>(
                CFArrayGetValueAtIndex(static_cast<CFArrayRef>(children), 0))),
            "a");
  // A single reference still comes, and fails as every reference to a vanished element does.
  CFTypeRef title = nullptr;
  // The copy succeeds because only lists drop vanished elements; the error comes when the returned
  // reference is used.
  ASSERT_EQ(copy(window, "AXTitleUIElement", &title), kAXErrorSuccess);
  CFTypeRef role = nullptr;
  EXPECT_EQ(copy(static_cast<AXUIElementRef>(title), "AXRole", &role), kAXErrorInvalidUIElement);
  for (CFTypeRef ref : {children, title, static_cast<CFTypeRef>(window)}) {
    CFRelease(ref);
  }
}

TEST_F(Accessibility, IdleSecondsAndCallCounts) {
  macsim::set_idle_seconds(2.5);
  EXPECT_EQ(CGEventSourceSecondsSinceLastEventType(kCGEventSourceStateHIDSystemState,
                                                   kCGAnyInputEventType),
            2.5);
  // Negative zero compares equal to zero, so an equality check could not tell whether the sign was
  // kept; hence signbit.
  macsim::set_idle_seconds(-0.0);
  EXPECT_TRUE(std::signbit(CGEventSourceSecondsSinceLastEventType(kCGEventSourceStateHIDSystemState,
                                                                  kCGAnyInputEventType)));
  // NaN is unequal to itself, so isnan is the only usable check.
  macsim::set_idle_seconds(std::nan(""));
  EXPECT_TRUE(std::isnan(CGEventSourceSecondsSinceLastEventType(kCGEventSourceStateHIDSystemState,
                                                                kCGAnyInputEventType)));

  macsim::set_call_latency_us(300);  // answers the same, later
  // Clears the counts after the three idle-time calls above, which is why that function is
  // expected at 0 below.
  macsim::reset_calls();
  AXUIElementRef button = macsim::copy_element("button");  // not a call of the program
  CFTypeRef role = nullptr;
  CFTypeRef role_again = nullptr;
  copy(button, "AXRole", &role);
  copy(button, "AXRole", &role_again);
  CFRelease(role);
  CFRelease(role_again);
  AXUIElementPerformAction(button, Str("AXPress").get());
  AXUIElementGetTypeID();
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue"), 2);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXRole"), 2);
  EXPECT_EQ(macsim::calls("AXUIElementPerformAction:AXPress"), 1);
  // One string is made for each AXRole copy and one for AXPress, 2 + 1 = 3.
  EXPECT_EQ(macsim::calls("CFStringCreateWithBytes"), 3);
  // Two released roles and the three temporary strings make 5. The button is released after the
  // counts are read, so it is not among them.
  EXPECT_EQ(macsim::calls("CFRelease"), 5);
  // Two copies and one press. Making or releasing strings is not an accessibility call and is not
  // counted here.
  EXPECT_EQ(macsim::ax_calls(), 3);  // AXUIElementGetTypeID does not reach the application
  EXPECT_EQ(macsim::calls("CGEventSourceSecondsSinceLastEventType"), 0);
  macsim::set_call_latency_us(0);
  CFRelease(button);
}

}  // namespace
