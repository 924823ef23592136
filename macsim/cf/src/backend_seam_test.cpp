// The seam between the Core Foundation part and a backend, with a backend of the test's own (this
// program defines macsim::cf::backend()) and no desktop file: element references carry the
// backend's identity, the shared entry points check their arguments and then hand the identity and
// the name over, and every call prepares the backend.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "macsim/bookkeeping.h"
#include "macsim/cf/backend.h"
#include "macsim/cf/object.h"
#include "macsim/macsim.h"

namespace {

// A backend whose elements are numbers.
class NumberedElement : public macsim::cf::ElementIdentity {
 public:
  explicit NumberedElement(int number) : number_(number) {}
  int number() const { return number_; }
  bool same_element(const macsim::cf::ElementIdentity& other) const override {
    const auto* numbered = dynamic_cast<const NumberedElement*>(&other);
    return numbered != nullptr && numbered->number_ == number_;
  }

 private:
  int number_;
};

// Element 0 has gone; every other element answers its number for any attribute, and an
// application its pid. What the backend was asked last is in `asked`.
class NumberedBackend : public macsim::cf::Backend {
 public:
  void prepare() override { ++prepared; }
  std::uint64_t call_latency_us() const override { return 0; }
  bool trusted() override { return true; }
  double seconds_since_last_input() override { return 2.5; }

  AXError reach(macsim::cf::ElementIdentity& identity) override {
    const auto* numbered = dynamic_cast<const NumberedElement*>(&identity);
    return numbered != nullptr && numbered->number() == 0 ? kAXErrorInvalidUIElement
                                                          : kAXErrorSuccess;
  }
  AXError copy_application_attribute(pid_t pid, const std::string& name,
                                     CFTypeRef* value) override {
    asked = "application " + std::to_string(pid) + " " + name;
    *value = macsim::cf::new_integer(pid, true);
    return kAXErrorSuccess;
  }
  AXError copy_attribute(macsim::cf::ElementIdentity& identity, const std::string& name,
                         CFTypeRef* value) override {
    const int number = static_cast<NumberedElement&>(identity).number();
    asked = "element " + std::to_string(number) + " " + name;
    *value = macsim::cf::new_integer(number, true);
    return kAXErrorSuccess;
  }
  // The other element calls are not made by these tests.
  AXError copy_action_names(macsim::cf::ElementIdentity&, CFArrayRef*) override { return other(); }
  AXError attribute_settable(macsim::cf::ElementIdentity&, const std::string&, Boolean*) override {
    return other();
  }
  AXError perform_action(macsim::cf::ElementIdentity&, const std::string&) override {
    return other();
  }
  AXError set_attribute(macsim::cf::ElementIdentity&, const std::string&,
                        const macsim::cf::Object&) override {
    return other();
  }
  AXError pid(macsim::cf::ElementIdentity&, pid_t*) override { return other(); }
  AXError window(macsim::cf::ElementIdentity&, CGWindowID*) override { return other(); }

  long prepared = 0;
  std::string asked;

 private:
  AXError other() {
    asked = "another call";
    return kAXErrorFailure;
  }
};

NumberedBackend& numbered() {
  static NumberedBackend* const instance = new NumberedBackend();
  return *instance;
}

AXUIElementRef new_reference(int number) {
  return reinterpret_cast<AXUIElementRef>(
      macsim::cf::new_element_ref(std::make_shared<NumberedElement>(number), true));
}

TEST(BackendSeam, ReferencesCarryTheBackendsIdentity) {
  const long before = macsim::outstanding();
  AXUIElementRef first = new_reference(7);
  AXUIElementRef again = new_reference(7);
  AXUIElementRef other = new_reference(8);
  EXPECT_NE(first, again);  // a fresh reference object per copy
  EXPECT_TRUE(CFEqual(first, again));
  EXPECT_FALSE(CFEqual(first, other));
  EXPECT_EQ(CFGetTypeID(first), AXUIElementGetTypeID());
  EXPECT_EQ(macsim::outstanding(), before + 3);

  // In arrays, as AXChildren holds them: equal item by item.
  CFTypeRef lists[2];
  for (CFTypeRef& list : lists) {
    macsim::cf::Object* array = macsim::cf::new_array(true);
    macsim::cf::array_append(
        array, macsim::cf::new_element_ref(std::make_shared<NumberedElement>(7), false));
    list = array;
  }
  EXPECT_TRUE(CFEqual(lists[0], lists[1]));
  for (CFTypeRef ref : {static_cast<CFTypeRef>(first), static_cast<CFTypeRef>(again),
                        static_cast<CFTypeRef>(other), lists[0], lists[1]}) {
    CFRelease(ref);
  }
  EXPECT_EQ(macsim::outstanding(), before);
}

std::int64_t integer_of(CFTypeRef number) {
  std::int64_t read = -1;
  EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt64Type, &read));
  return read;
}

TEST(BackendSeam, TheEntryPointsCheckTheArgumentsThenHandTheIdentityOver) {
  const long prepared = numbered().prepared;
  CFStringGetTypeID();
  EXPECT_EQ(numbered().prepared, prepared + 1);  // every call, Core Foundation's too

  AXUIElementRef element = new_reference(3);
  AXUIElementRef gone = new_reference(0);
  CFStringRef name = CFStringCreateWithBytes(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>("AXRole"), 6, kCFStringEncodingUTF8, 0);
  macsim::reset_calls();
  CFTypeRef value = nullptr;
  ASSERT_EQ(AXUIElementCopyAttributeValue(element, name, &value), kAXErrorSuccess);
  EXPECT_EQ(numbered().asked, "element 3 AXRole");
  EXPECT_EQ(integer_of(value), 3);
  CFRelease(value);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue"), 1);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXRole"), 1);
  EXPECT_EQ(macsim::ax_calls(), 1);

  // A NULL element, a string in its place, a missing name or out-pointer: illegal arguments, and
  // the backend is not asked; nor is it when its own checks refuse the element.
  numbered().asked.clear();
  const AXUIElementRef not_an_element = reinterpret_cast<AXUIElementRef>(name);
  EXPECT_EQ(AXUIElementCopyAttributeValue(nullptr, name, &value), kAXErrorIllegalArgument);
  EXPECT_EQ(AXUIElementCopyAttributeValue(not_an_element, name, &value), kAXErrorIllegalArgument);
  EXPECT_EQ(AXUIElementCopyAttributeValue(element, name, nullptr), kAXErrorIllegalArgument);
  EXPECT_EQ(AXUIElementCopyAttributeValue(element, nullptr, &value), kAXErrorIllegalArgument);
  EXPECT_EQ(AXUIElementCopyAttributeValue(gone, name, &value), kAXErrorInvalidUIElement);
  EXPECT_EQ(numbered().asked, "");
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue"), 6);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXRole"), 5);  // every call given it

  // An application element: the backend gives its attributes; the rest is the platform's answer
  // for an application, whichever backend runs.
  AXUIElementRef application = AXUIElementCreateApplication(77);
  ASSERT_EQ(AXUIElementCopyAttributeValue(application, name, &value), kAXErrorSuccess);
  EXPECT_EQ(numbered().asked, "application 77 AXRole");
  EXPECT_EQ(integer_of(value), 77);
  CFRelease(value);
  numbered().asked.clear();
  CFArrayRef actions = nullptr;
  ASSERT_EQ(AXUIElementCopyActionNames(application, &actions), kAXErrorSuccess);
  EXPECT_EQ(CFArrayGetCount(actions), 0);
  CFRelease(actions);
  Boolean settable = 1;
  EXPECT_EQ(AXUIElementIsAttributeSettable(application, name, &settable), kAXErrorSuccess);
  EXPECT_EQ(settable, 0);
  EXPECT_EQ(AXUIElementPerformAction(application, name), kAXErrorActionUnsupported);
  EXPECT_EQ(AXUIElementSetAttributeValue(application, name, name), kAXErrorAttributeUnsupported);
  pid_t pid = 0;
  EXPECT_EQ(AXUIElementGetPid(application, &pid), kAXErrorSuccess);
  EXPECT_EQ(pid, 77);
  CGWindowID window = 0;
  EXPECT_EQ(_AXUIElementGetWindow(application, &window), kAXErrorNoValue);
  EXPECT_EQ(numbered().asked, "");

  EXPECT_TRUE(AXIsProcessTrusted());
  EXPECT_EQ(CGEventSourceSecondsSinceLastEventType(kCGEventSourceStateCombinedSessionState,
                                                   kCGAnyInputEventType),
            2.5);
  for (CFTypeRef ref : {static_cast<CFTypeRef>(element), static_cast<CFTypeRef>(gone),
                        static_cast<CFTypeRef>(application), static_cast<CFTypeRef>(name)}) {
    CFRelease(ref);
  }
}

// A backend that does not override the batch read answers it slot by slot through its own
// copy_attribute: one call of the program, every name handed over in order.
TEST(BackendSeam, TheBatchReadIsAnsweredThroughCopyAttributeByDefault) {
  const long before = macsim::outstanding();
  AXUIElementRef element = new_reference(4);
  AXUIElementRef gone = new_reference(0);
  const void* names[2];
  for (const void*& name : names) {
    name = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>("AXTitle"),
                                   7, kCFStringEncodingUTF8, 0);
  }
  CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, names, 2, &kCFTypeArrayCallBacks);
  macsim::reset_calls();
  CFArrayRef values = nullptr;
  ASSERT_EQ(AXUIElementCopyMultipleAttributeValues(element, array, 0, &values), kAXErrorSuccess);
  EXPECT_EQ(numbered().asked, "element 4 AXTitle");
  ASSERT_EQ(CFArrayGetCount(values), 2);
  EXPECT_EQ(integer_of(CFArrayGetValueAtIndex(values, 0)), 4);
  EXPECT_EQ(integer_of(CFArrayGetValueAtIndex(values, 1)), 4);
  CFRelease(values);
  EXPECT_EQ(macsim::calls("AXUIElementCopyMultipleAttributeValues"), 1);
  EXPECT_EQ(macsim::calls("AXUIElementCopyMultipleAttributeValues:AXTitle"), 2);
  EXPECT_EQ(macsim::ax_calls(), 1);

  values = nullptr;
  EXPECT_EQ(AXUIElementCopyMultipleAttributeValues(gone, array, 0, &values),
            kAXErrorInvalidUIElement);
  EXPECT_EQ(values, nullptr);
  for (CFTypeRef ref : {static_cast<CFTypeRef>(element), static_cast<CFTypeRef>(gone),
                        static_cast<CFTypeRef>(array), names[0], names[1]}) {
    CFRelease(ref);
  }
  EXPECT_EQ(macsim::outstanding(), before);
}

}  // namespace

// This program's backend, as a backend's library defines it.
macsim::cf::Backend& macsim::cf::backend() { return numbered(); }
