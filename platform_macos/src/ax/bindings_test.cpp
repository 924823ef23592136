/*
 * Runs the accessibility wrappers against a simulated desktop written as JSON, and checks their
 * results together with the references still held and, in many tests, the number of API calls
 * made. The fixture loads the desktop and owns the elements the tests borrow as raw pointers. It
 * drops them after the test body and then expects the held count to be back at zero. Tests that
 * need an element with special fields replace the whole desktop with that single element, which
 * also restarts the count.
 */
#include "bindings.h"

#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_support/retain_baseline.h"

namespace platform_macos::ax {
namespace {

// The ids are how tests find elements. An entry under "errors" makes that one read, action or
// write fail with the given code: -25204 is kAXErrorCannotComplete and -25200 is kAXErrorFailure.
// Several elements carry good data next to such an error, like "failing_children" with its child
// "hidden", so a wrapper that ignored the code could be caught returning it.
const char* const kDesktop = R"({
  "applications": [
    {"pid": 100, "windows": [
      {"id": "win", "window": 77,
       "attributes": {"AXRole": "AXWindow", "AXTitleUIElement": {"ref": "b1"},
                      "AXDescription": "a string, not an element"},
       "errors": {"AXParent": -25204},
       "children": [{"id": "b1"}, {"id": "b2"}, {"id": "b3"}]},
      {"id": "win2", "window": 78, "children": [
        {"id": "mixed",
         "attributes": {"AXChildren": [{"ref": "b1"}, "not an element", {"ref": "b3"}]}},
        {"id": "leaf"},
        {"id": "empty_children", "children": []},
        {"id": "string_children", "attributes": {"AXChildren": "text"}},
        {"id": "failing_children", "children": [{"id": "hidden"}],
         "errors": {"AXChildren": -25204}},
        {"id": "gone", "children": [{"id": "orphan"}]},
        {"id": "actor", "actions": ["AXPress", "AXShowMenu", "\u00dcn\u00ef\ud83d\ude00"],
         "settable": ["AXValue"], "attributes": {"AXValue": "before"}},
        {"id": "refusing", "actions": ["AXPress"], "settable": ["AXValue"],
         "attributes": {"AXValue": "kept"},
         "errors": {"actions": -25204, "perform:AXPress": -25204, "set:AXValue": -25200}}
      ]}
    ]},
    {"pid": 200, "windows": []}
  ]
})";

// Every test starts from the desktop above and checks that the program's retains come back to
// where they were.
class BindingsTest : public kiv::test_support::RetainBaselineTest {
 protected:
  void SetUp() override { load_desktop(kDesktop); }
  void TearDown() override {
    // The fixture's own references have to go first, or they would be counted as leaks below. The
    // test's locals are already destroyed at this point.
    elements_.clear();
    EXPECT_EQ(held(), 0) << "a binding leaked a retain";
  }

  // A +1 reference owned by the fixture, released before the leak check.
  AXUIElementRef element(const std::string& id) {
    // The simulator hands out a reference that already has its retain, so it is adopted; retaining
    // it again would leave one over at the end.
    elements_.push_back(RetainedElement::adopt(macsim::copy_element(id)));
    EXPECT_TRUE(elements_.back()) << id;
    // Borrowed from the holder. Later calls may move the holders as the vector grows, but the
    // pointer refers to the element object and stays good until the holders are cleared.
    return elements_.back().get();
  }

  // Keeps order and duplicates, so comparing the result with a list checks order and length as
  // well as identity.
  static std::vector<std::string> ids_of(const std::vector<RetainedElement>& refs) {
    std::vector<std::string> ids;
    for (const RetainedElement& ref : refs) {
      ids.push_back(macsim::element_id(ref.get()));
    }
    return ids;
  }

  // Replaces the desktop with one element "e" of the given fields, and takes the baseline again.
  void load_single_element(const std::string& fields) {
    // The comma is added only when there are fields: "window": 77 gives an element with an id and
    // a window, while an empty string gives one with the id alone. Callers release their element
    // before loading the next desktop, because held() counts from this load.
    load_desktop(R"({"applications": [{"pid": 100, "windows": [{"id": "e")" +
                 (fields.empty() ? "" : ", " + fields) + "}]}]}");
  }

  std::vector<RetainedElement> elements_;
};

TEST_F(BindingsTest, ChildrenComeInOrderEachRetainedOnceAndTheArrayIsGone) {
  const AXUIElementRef window = element("win");
  // The window's own reference is already in this number, so the checks below look at differences.
  const long before = held();
  {
    const std::vector<RetainedElement> children = copy_children(window);
    EXPECT_EQ(ids_of(children), (std::vector<std::string>{"b1", "b2", "b3"}));
    for (const RetainedElement& child : children) {
      // A count of 1 shows that the array's retain on the child is gone and only the holder's is
      // left.
      EXPECT_EQ(macsim::retain_count(child.get()), 1);
    }
    // Only the returned references are still held: the array and the name string are released.
    EXPECT_EQ(held() - before, 3);
    // The element given was borrowed.
    EXPECT_EQ(macsim::retain_count(window), 1);
  }
  // Leaving the block destroyed the three holders, and with them the only references the call had
  // added.
  EXPECT_EQ(held(), before);
}

TEST_F(BindingsTest, ChildrenSkipItemsThatAreNotElements) {
  const AXUIElementRef mixed = element("mixed");
  const long before = held();
  const std::vector<RetainedElement> children = copy_children(mixed);
  // The string in the middle is dropped without leaving an empty slot, so three items give two
  // references.
  EXPECT_EQ(ids_of(children), (std::vector<std::string>{"b1", "b3"}));
  for (const RetainedElement& child : children) {
    EXPECT_EQ(macsim::retain_count(child.get()), 1);
  }
  EXPECT_EQ(held() - before, 2);
}

TEST_F(BindingsTest, ChildrenAreEmptyOnEveryFailureAndTheValueIsReleased) {
  // In order: no children given, an empty array, a value that is no array, a read that fails with
  // a code, and an element that disappears after its reference was taken.
  const char* const ids[] = {"leaf", "empty_children", "string_children", "failing_children",
                             "gone"};
  std::vector<AXUIElementRef> subjects;
  for (const char* id : ids) {
    // References are collected before the element vanishes, so that the read is made through a
    // reference to something no longer there.
    subjects.push_back(element(id));
  }
  ASSERT_TRUE(macsim::vanish("gone"));
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    const AXUIElementRef subject = subjects[i];
    const long before = held();
    macsim::reset_calls();
    EXPECT_TRUE(copy_children(subject).empty());
    // Exactly one read: a failure is neither retried nor asked for in another way.
    EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXChildren"), 1);
    // Matters most for "string_children", where the read succeeds and the unsuitable value still
    // has to be released.
    EXPECT_EQ(held(), before);
  }
}

TEST_F(BindingsTest, WindowsOfAnApplicationInOrder) {
  const auto application = RetainedElement::adopt(AXUIElementCreateApplication(100));
  {
    const std::vector<RetainedElement> windows = copy_ax_windows(application.get());
    EXPECT_EQ(ids_of(windows), (std::vector<std::string>{"win", "win2"}));
    for (const RetainedElement& window : windows) {
      EXPECT_EQ(macsim::retain_count(window.get()), 1);
    }
    EXPECT_EQ(held(), 3);  // the application and its two windows
  }
  // Process 200 has an empty window list and 999 is not on the desktop at all; callers see the
  // same empty result for both.
  for (pid_t pid : {200, 999}) {
    SCOPED_TRACE(pid);
    const auto other = RetainedElement::adopt(AXUIElementCreateApplication(pid));
    EXPECT_TRUE(copy_ax_windows(other.get()).empty());
  }
}

TEST_F(BindingsTest, ElementAttributeCarriesTheCopysRetainOnly) {
  const AXUIElementRef window = element("win");
  const long before = held();
  {
    const RetainedElement title = copy_element_attr(window, "AXTitleUIElement");
    ASSERT_TRUE(title);
    EXPECT_EQ(macsim::element_id(title.get()), "b1");
    // The reference that the attribute read returned is passed on as it is. A second retain on the
    // way out would show here as 2.
    EXPECT_EQ(macsim::retain_count(title.get()), 1);
    EXPECT_EQ(held() - before, 1);
  }
  EXPECT_EQ(held(), before);
}

TEST_F(BindingsTest, ElementAttributeIsNoneForOtherValuesAndFailures) {
  const AXUIElementRef window = element("win");
  const long before = held();
  // Two strings, an attribute that is missing, and one that fails with an error code: all four end
  // as an empty holder.
  for (const char* name : {"AXDescription", "AXRole", "AXNothingHere", "AXParent"}) {
    SCOPED_TRACE(name);
    macsim::reset_calls();
    EXPECT_FALSE(copy_element_attr(window, name));
    EXPECT_EQ(macsim::calls(std::string("AXUIElementCopyAttributeValue:") + name), 1);
    EXPECT_EQ(held(), before);
  }
}

TEST_F(BindingsTest, ActionNamesInOrderAsUtf8) {
  constexpr CFIndex kLongerThanAny = 64;
  // The third name checks the conversion from UTF-16: the two accented letters become two bytes
  // each, and the surrogate pair becomes a single four-byte sequence.
  EXPECT_EQ(
      copy_action_names(element("actor"), kLongerThanAny),
      (std::vector<std::string>{"AXPress", "AXShowMenu", "\xC3\x9Cn\xC3\xAF\xF0\x9F\x98\x80"}));
  EXPECT_TRUE(copy_action_names(element("leaf"), kLongerThanAny).empty());
  // This element does list AXPress, but reading its actions fails, so the list stays empty.
  EXPECT_TRUE(copy_action_names(element("refusing"), kLongerThanAny).empty());
}

// The target makes the names: one longer than the bound is passed over without its characters
// being read, however long it is.
TEST_F(BindingsTest, ActionNamesLongerThanTheBoundAreNotCopied) {
  // The bound of 7 counts UTF-16 units, not bytes. The last name is a surrogate pair and five
  // letters, 2 + 5 = 7 units, and is kept although it takes 4 + 5 = 9 bytes in UTF-8. AXShowMenu
  // has 10 units and is passed over; AXPress has exactly 7, so the bound is inclusive.
  load_single_element(R"("actions": ["AXShowMenu", ")" + std::string(100000, 'P') +
                      R"(", "AXPress", "AXPres", "\ud83d\ude00xxxxx"])");
  const auto e = RetainedElement::adopt(macsim::copy_element("e"));
  macsim::reset_calls();
  EXPECT_EQ(copy_action_names(e.get(), 7),
            (std::vector<std::string>{"AXPress", "AXPres", "\xF0\x9F\x98\x80xxxxx"}));
  // One copy for each name that fits: of 7, 6 and 7 UTF-16 code units.
  EXPECT_EQ(macsim::calls("CFStringGetCharacters"), 3);
}

TEST_F(BindingsTest, ScreenRectNeedsAPositionThenASizeOfAtLeastOne) {
  struct Case {
    const char* name;
    std::string attributes;
    bool has_rect;
    Rect rect;
    // Expected reads of AXSize: 0 where the position gave no point, since the size is then not
    // asked for.
    long size_reads;
  };
  // The limit is tested from both sides: 1 by 1 is accepted, while 0.5 in either direction gives
  // no rectangle. Negative positions are ordinary, as a display left of or above the main one has
  // them. A value of the wrong kind counts as absent.
  const Case cases[] = {
      {"whole",
       R"("AXPosition": {"point": [10, 20]}, "AXSize": {"size": [300, 40]})",
       true,
       {10, 20, 300, 40},
       1},
      {"negative position unchanged",
       R"("AXPosition": {"point": [-1200, -30]}, "AXSize": {"size": [5, 6]})",
       true,
       {-1200, -30, 5, 6},
       1},
      {"exactly one by one",
       R"("AXPosition": {"point": [0, 0]}, "AXSize": {"size": [1, 1]})",
       true,
       {0, 0, 1, 1},
       1},
      {"half a point wide",
       R"("AXPosition": {"point": [0, 0]}, "AXSize": {"size": [0.5, 10]})",
       false,
       {},
       1},
      {"half a point high",
       R"("AXPosition": {"point": [0, 0]}, "AXSize": {"size": [10, 0.5]})",
       false,
       {},
       1},
      {"no size", R"("AXPosition": {"point": [1, 2]})", false, {}, 1},
      {"size holds a point",
       R"("AXPosition": {"point": [1, 2]}, "AXSize": {"point": [3, 4]})",
       false,
       {},
       1},
      {"size is a number", R"("AXPosition": {"point": [1, 2]}, "AXSize": 7)", false, {}, 1},
      {"no position", R"("AXSize": {"size": [5, 6]})", false, {}, 0},
      {"position holds a size",
       R"("AXPosition": {"size": [1, 2]}, "AXSize": {"size": [5, 6]})",
       false,
       {},
       0},
      {"position is a string", R"("AXPosition": "here", "AXSize": {"size": [5, 6]})", false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_single_element(R"("attributes": {)" + c.attributes + "}");
    {
      const auto e = RetainedElement::adopt(macsim::copy_element("e"));
      macsim::reset_calls();
      const std::optional<Rect> rect = element_screen_rect(e.get());
      EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXPosition"), 1);
      EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXSize"), c.size_reads);
      // Stops the test on a mismatch, so the fields are compared only when a rectangle was both
      // expected and given.
      ASSERT_EQ(rect.has_value(), c.has_rect);
      if (rect) {
        EXPECT_EQ(rect->x, c.rect.x);
        EXPECT_EQ(rect->y, c.rect.y);
        EXPECT_EQ(rect->width, c.rect.width);
        EXPECT_EQ(rect->height, c.rect.height);
      }
    }
    EXPECT_EQ(held(), 0);
  }
}

// A comparison with NaN is false, so a NaN width does not count as less than 1 and the rectangle
// is kept. Callers have to be ready for such a width or height.
TEST_F(BindingsTest, ScreenRectLetsANotANumberSizeThrough) {
  load_single_element(
      R"("attributes": {"AXPosition": {"point": [0, 0]}, "AXSize": {"size": ["nan", 2]}})");
  const auto e = RetainedElement::adopt(macsim::copy_element("e"));
  const std::optional<Rect> rect = element_screen_rect(e.get());
  ASSERT_TRUE(rect.has_value());
  // NaN is not equal even to itself, so an equality check could not be used here.
  EXPECT_TRUE(std::isnan(rect->width));
  EXPECT_EQ(rect->height, 2);
}

TEST_F(BindingsTest, WindowIdIsNoneOnFailureAndForZero) {
  struct Case {
    const char* fields;
    std::optional<std::uint32_t> window;
  };
  // The largest 32-bit id must come through as an id and not be taken for a failure. In the last
  // case the id 5 is present but the call fails, and the code decides.
  const Case cases[] = {
      {R"("window": 77)", 77u},
      {R"("window": 4294967295)", 4294967295u},
      {R"("window": 0)", std::nullopt},
      {"", std::nullopt},
      {R"("window": 5, "errors": {"window": -25204})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    load_single_element(c.fields);
    const auto e = RetainedElement::adopt(macsim::copy_element("e"));
    // Comparing the optionals checks presence and value in one step.
    EXPECT_EQ(ax_get_window_id(e.get()), c.window);
  }
}

TEST_F(BindingsTest, PerformActionGivesTheCodeBackUnchanged) {
  struct Case {
    const char* id;
    const char* action;
    AXError code;
  };
  // Success, a failure set up in the desktop, and an action the element does not list each keep
  // their own code, so a caller can tell them apart.
  const Case cases[] = {
      {"actor", "AXPress", kAXErrorSuccess},
      {"actor", "AXShowMenu", kAXErrorSuccess},
      {"refusing", "AXPress", kAXErrorCannotComplete},
      {"leaf", "AXPress", kAXErrorActionUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.action);
    const AXUIElementRef subject = element(c.id);
    // Taken after element(), which adds a reference that the fixture keeps until the end.
    const long before = held();
    macsim::reset_calls();
    EXPECT_EQ(perform_action(subject, c.action), c.code);
    // One attempt only: repeating a press that reported failure could press twice.
    EXPECT_EQ(macsim::calls(std::string("AXUIElementPerformAction:") + c.action), 1);
    EXPECT_EQ(held(), before);
  }
}

TEST_F(BindingsTest, SetStringAttrSetsAStringAndGivesTheCodeBack) {
  struct Case {
    const char* name;
    const char* id;
    std::string text;
    AXError code;
    std::string stored;  // AXValue afterwards, as JSON
  };
  // The cases share one desktop, so "actor" carries its value from one to the next, and each
  // expected value differs from the one before it. The NUL case gives its length of 3 explicitly,
  // because a plain C string would end after the first letter. The refused write must leave the
  // old value in place.
  const Case cases[] = {
      {"empty text", "actor", "", kAXErrorSuccess, R"("")"},
      {"text", "actor", "h\xC3\xA9llo \xF0\x9F\x98\x80", kAXErrorSuccess,
       "\"h\xC3\xA9llo \xF0\x9F\x98\x80\""},
      {"embedded NUL", "actor", std::string("a\0b", 3), kAXErrorSuccess, R"("a\u0000b")"},
      {"refused", "refusing", "new", kAXErrorFailure, R"("kept")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AXUIElementRef subject = element(c.id);
    const long before = held();
    macsim::reset_calls();
    EXPECT_EQ(set_string_attr(subject, "AXValue", c.text), c.code);
    EXPECT_EQ(macsim::calls("AXUIElementSetAttributeValue:AXValue"), 1);
    EXPECT_EQ(macsim::attribute_json(c.id, "AXValue"), c.stored);
    EXPECT_EQ(held(), before);
  }
}

TEST_F(BindingsTest, SetStringAttrOnAnAttributeThatIsNotSettable) {
  // This element lists nothing as settable. The test asks for some error without fixing which one.
  EXPECT_NE(set_string_attr(element("leaf"), "AXValue", "x"), kAXErrorSuccess);
  EXPECT_EQ(macsim::attribute_json("leaf", "AXValue"), "");
}

}  // namespace
}  // namespace platform_macos::ax
