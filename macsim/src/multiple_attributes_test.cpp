// AXUIElementCopyMultipleAttributeValues: one round trip whose slots answer as single copies
// would, whole-call errors, effects applied slot by slot, and the arrays the program makes for
// the names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using macsim_test::copy;
using macsim_test::Str;
using macsim_test::units;

// An array of names made by the program, as it would make one: released when the holder goes.
class Names {
 public:
  explicit Names(const std::vector<std::string>& names) {
    for (const std::string& name : names) strings_.push_back(make(name));
    std::vector<const void*> items(strings_.begin(), strings_.end());
    array_ = CFArrayCreate(kCFAllocatorDefault, items.data(), static_cast<CFIndex>(items.size()),
                           &kCFTypeArrayCallBacks);
    for (CFStringRef string : strings_) CFRelease(string);  // the array keeps its own retain
  }
  ~Names() { CFRelease(array_); }
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;
  CFArrayRef get() const { return array_; }

 private:
  static CFStringRef make(const std::string& text) {
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                   static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, 0);
  }
  std::vector<CFStringRef> strings_;
  CFArrayRef array_ = nullptr;
};

// The error an error slot holds, or kAXErrorSuccess for a slot that holds a value.
AXError slot_error(CFTypeRef slot) {
  if (CFGetTypeID(slot) != AXValueGetTypeID() ||
      AXValueGetType(static_cast<AXValueRef>(slot)) != kAXValueTypeAXError) {
    return kAXErrorSuccess;
  }
  AXError code = kAXErrorSuccess;
  EXPECT_TRUE(AXValueGetValue(static_cast<AXValueRef>(slot), kAXValueTypeAXError, &code));
  return code;
}

CFTypeRef slot(CFArrayRef values, CFIndex index) { return CFArrayGetValueAtIndex(values, index); }

class MultipleAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    macsim::load_desktop_or_die(macsim_test::small_desktop);
    baseline_ = macsim::outstanding();
  }
  void TearDown() override { EXPECT_EQ(macsim::outstanding(), baseline_); }

  // The batch read of `names` on the element with that id; `*values` is the program's to release.
  AXError read(const std::string& id, const std::vector<std::string>& names, CFArrayRef* values,
               AXCopyMultipleAttributeOptions options = 0) {
    AXUIElementRef element = macsim::copy_element(id);
    const Names array(names);
    const AXError code =
        AXUIElementCopyMultipleAttributeValues(element, array.get(), options, values);
    CFRelease(element);
    return code;
  }

  long baseline_ = 0;
};

TEST_F(MultipleAttributes, EachSlotAnswersAsTheSingleCopyWouldInOneRoundTrip) {
  macsim::reset_calls();
  CFArrayRef values = nullptr;
  ASSERT_EQ(read("button", {"AXRole", "AXWindow", "AXMissing", "AXVisibleCharacterRange", "AXRole"},
                 &values),
            kAXErrorSuccess);
  ASSERT_EQ(CFArrayGetCount(values), 5);
  EXPECT_EQ(units(slot(values, 0)), u"AXButton");
  EXPECT_EQ(macsim::element_id(static_cast<AXUIElementRef>(slot(values, 1))), "win");
  EXPECT_EQ(slot_error(slot(values, 2)), kAXErrorAttributeUnsupported);
  CFRange range = {0, 0};
  EXPECT_TRUE(
      AXValueGetValue(static_cast<AXValueRef>(slot(values, 3)), kAXValueTypeCFRange, &range));
  EXPECT_EQ(range.location, 2);
  EXPECT_EQ(range.length, 7);
  EXPECT_NE(slot(values, 0), slot(values, 4));  // a fresh value per slot, as per copy
  EXPECT_EQ(slot_error(slot(values, 0)), kAXErrorSuccess);
  EXPECT_EQ(macsim::retain_count(slot(values, 0)), 0);  // items are the array's
  EXPECT_EQ(macsim::retain_count(values), 1);
  CFRelease(values);

  EXPECT_EQ(macsim::calls("AXUIElementCopyMultipleAttributeValues"), 1);
  EXPECT_EQ(macsim::calls("AXUIElementCopyMultipleAttributeValues:AXRole"), 2);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue"), 0);
  EXPECT_EQ(macsim::ax_calls(), 1);

  // "field": a value present as null, one not present, and an embedded NUL kept.
  ASSERT_EQ(read("field", {"AXDescription", "AXTitle", "AXValue"}, &values), kAXErrorSuccess);
  EXPECT_EQ(slot_error(slot(values, 0)), kAXErrorNoValue);
  EXPECT_EQ(slot_error(slot(values, 1)), kAXErrorAttributeUnsupported);
  EXPECT_EQ(units(slot(values, 2)), std::u16string(u"a\0b\U0001F600", 5));
  CFRelease(values);

  // An injected error for one attribute fills that slot only.
  ASSERT_EQ(read("broken", {"AXRole", "AXTitle"}, &values), kAXErrorSuccess);
  EXPECT_EQ(slot_error(slot(values, 0)), kAXErrorCannotComplete);
  EXPECT_EQ(slot_error(slot(values, 1)), kAXErrorAttributeUnsupported);
  CFRelease(values);
}

TEST_F(MultipleAttributes, WholeCallErrorsGiveNoArray) {
  macsim::load_desktop_or_die(R"json({"applications": [{"pid": 1, "windows": [
      {"id": "w", "attributes": {"AXRole": "AXWindow"}, "children": [
        {"id": "dead", "errors": {"*": -25204, "AXRole": -25205},
         "attributes": {"AXRole": "AXButton"}},
        {"id": "refuses", "errors": {"multiple": -25200}, "attributes": {"AXRole": "AXButton"}},
        {"id": "gone", "attributes": {"AXRole": "AXButton"}}]}]}]})json");
  baseline_ = macsim::outstanding();
  ASSERT_TRUE(macsim::vanish("gone"));
  struct Case {
    const char* id;
    AXError expected;
  };
  for (const Case& c : {Case{"dead", kAXErrorCannotComplete}, Case{"refuses", kAXErrorFailure},
                        Case{"gone", kAXErrorInvalidUIElement}}) {
    CFArrayRef values = nullptr;
    EXPECT_EQ(read(c.id, {"AXRole"}, &values), c.expected) << c.id;
    EXPECT_EQ(values, nullptr) << c.id;
  }
  // Single copies on the element that refuses batches still answer.
  AXUIElementRef refuses = macsim::copy_element("refuses");
  CFTypeRef role = nullptr;
  EXPECT_EQ(copy(refuses, "AXRole", &role), kAXErrorSuccess);
  CFRelease(role);
  CFRelease(refuses);

  macsim::set_trusted(false);
  CFArrayRef values = nullptr;
  EXPECT_EQ(read("w", {"AXRole"}, &values), kAXErrorAPIDisabled);
  macsim::set_trusted(true);

  // Illegal arguments: no element, no out-pointer, no array, an array that holds a number, and
  // an object that is not an array.
  AXUIElementRef window = macsim::copy_element("w");
  const Names names({"AXRole"});
  EXPECT_EQ(AXUIElementCopyMultipleAttributeValues(nullptr, names.get(), 0, &values),
            kAXErrorIllegalArgument);
  EXPECT_EQ(AXUIElementCopyMultipleAttributeValues(window, names.get(), 0, nullptr),
            kAXErrorIllegalArgument);
  EXPECT_EQ(AXUIElementCopyMultipleAttributeValues(window, nullptr, 0, &values),
            kAXErrorIllegalArgument);
  CFTypeRef children = nullptr;
  ASSERT_EQ(copy(window, "AXChildren", &children), kAXErrorSuccess);
  EXPECT_EQ(
      AXUIElementCopyMultipleAttributeValues(window, static_cast<CFArrayRef>(children), 0, &values),
      kAXErrorIllegalArgument);  // elements, not names
  const Str role_name("AXRole");
  EXPECT_EQ(AXUIElementCopyMultipleAttributeValues(
                window, reinterpret_cast<CFArrayRef>(role_name.get()), 0, &values),
            kAXErrorIllegalArgument);
  EXPECT_EQ(values, nullptr);
  CFRelease(children);
  CFRelease(window);
}

TEST_F(MultipleAttributes, EffectsApplySlotBySlotInOrder) {
  // Copying AXTitle sets AXValue; copying AXRole makes the window vanish.
  macsim::load_desktop_or_die(R"json({"applications": [{"pid": 1, "windows": [
      {"id": "w", "attributes": {"AXRole": "AXWindow", "AXTitle": "before", "AXValue": "v"},
       "on_copy": {"AXTitle": [{"target": "w", "attributes": {"AXValue": "after"}}],
                   "AXRole": [{"target": "w", "vanish": true}]}}]}]})json");
  baseline_ = macsim::outstanding();
  CFArrayRef values = nullptr;
  ASSERT_EQ(read("w", {"AXValue", "AXTitle", "AXValue", "AXRole", "AXTitle"}, &values),
            kAXErrorSuccess);
  EXPECT_EQ(units(slot(values, 0)), u"v");
  EXPECT_EQ(units(slot(values, 1)), u"before");
  EXPECT_EQ(units(slot(values, 2)), u"after");
  EXPECT_EQ(units(slot(values, 3)), u"AXWindow");
  EXPECT_EQ(slot_error(slot(values, 4)), kAXErrorInvalidUIElement);
  CFRelease(values);
}

TEST_F(MultipleAttributes, StopOnErrorEndsTheCallAtTheFirstFailingSlot) {
  CFArrayRef values = nullptr;
  EXPECT_EQ(read("field", {"AXRole", "AXTitle", "AXValue"}, &values,
                 kAXCopyMultipleAttributeOptionStopOnError),
            kAXErrorAttributeUnsupported);
  EXPECT_EQ(values, nullptr);
  ASSERT_EQ(
      read("field", {"AXRole", "AXValue"}, &values, kAXCopyMultipleAttributeOptionStopOnError),
      kAXErrorSuccess);
  EXPECT_EQ(CFArrayGetCount(values), 2);
  CFRelease(values);
}

TEST_F(MultipleAttributes, AnApplicationAnswersItsOwnAttributes) {
  AXUIElementRef application = AXUIElementCreateApplication(100);
  const Names names({"AXRole", "AXWindows", "AXTitle"});
  CFArrayRef values = nullptr;
  ASSERT_EQ(AXUIElementCopyMultipleAttributeValues(application, names.get(), 0, &values),
            kAXErrorSuccess);
  EXPECT_EQ(units(slot(values, 0)), u"AXApplication");
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(slot(values, 1))), 1);
  EXPECT_EQ(slot_error(slot(values, 2)), kAXErrorAttributeUnsupported);
  CFRelease(values);
  CFRelease(application);
}

// The type id, the application element and an element's pid are answered on the program's side:
// no round trip, so neither counted among them nor waited for.
TEST_F(MultipleAttributes, CallsAnsweredFromTheReferenceAreNoRoundTrips) {
  macsim::reset_calls();
  AXUIElementRef application = AXUIElementCreateApplication(100);
  AXUIElementRef button = macsim::copy_element("button");
  pid_t pid = 0;
  EXPECT_EQ(AXUIElementGetPid(button, &pid), kAXErrorSuccess);
  EXPECT_EQ(AXUIElementGetPid(application, &pid), kAXErrorSuccess);
  AXUIElementGetTypeID();
  EXPECT_TRUE(CFEqual(button, button));
  EXPECT_EQ(macsim::calls("AXUIElementGetPid"), 2);
  EXPECT_EQ(macsim::ax_calls(), 0);
  CGWindowID window = 0;
  EXPECT_EQ(_AXUIElementGetWindow(button, &window), kAXErrorSuccess);
  EXPECT_EQ(macsim::ax_calls(), 1);
  CFRelease(button);
  CFRelease(application);
}

TEST(ArrayCreate, RetainsItsItemsAndReleasesThemWithItself) {
  macsim::load_desktop_or_die(macsim_test::small_desktop);
  const long before = macsim::outstanding();
  CFStringRef text = CFStringCreateWithBytes(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>("x"), 1, kCFStringEncodingUTF8, 0);
  const void* items[] = {text, kCFBooleanTrue, text};
  CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, items, 3, &kCFTypeArrayCallBacks);
  EXPECT_EQ(macsim::retain_count(text), 1);  // the array's retains are its own
  CFRelease(text);
  ASSERT_EQ(CFArrayGetCount(array), 3);
  EXPECT_EQ(units(CFArrayGetValueAtIndex(array, 2)), u"x");  // still alive in the array
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), static_cast<const void*>(kCFBooleanTrue));
  CFRelease(array);
  EXPECT_EQ(macsim::outstanding(), before);

  CFArrayRef empty = CFArrayCreate(kCFAllocatorDefault, nullptr, 0, &kCFTypeArrayCallBacks);
  EXPECT_EQ(CFArrayGetCount(empty), 0);
  CFRelease(empty);
  EXPECT_DEATH(CFArrayCreate(kCFAllocatorDefault, items, 1, nullptr),
               "callbacks other than kCFTypeArrayCallBacks");
}

}  // namespace
