// The seam between the Core Foundation part and a backend, with a backend of the test's own and no
// desktop file: element references carry the backend's identity, the shared start of an element
// call hands it over, and the shared calls prepare the backend and wait its latency.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "macsim/bookkeeping.h"
#include "macsim/cf/call.h"
#include "macsim/cf/element_call.h"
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

class NumberedBackend : public macsim::cf::Backend {
 public:
  void prepare() override { ++prepared; }
  std::uint64_t call_latency_us() const override { return 0; }
  long prepared = 0;
};

NumberedBackend& backend() {
  static NumberedBackend* instance = [] {
    auto* made = new NumberedBackend();
    macsim::cf::register_backend(made);
    return made;
  }();
  return *instance;
}

AXUIElementRef new_reference(int number) {
  return reinterpret_cast<AXUIElementRef>(
      macsim::cf::new_element_ref(std::make_shared<NumberedElement>(number), true));
}

TEST(BackendSeam, ReferencesCarryTheBackendsIdentity) {
  backend();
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
    macsim::cf::array_append(array, macsim::cf::new_element_ref(
                                        std::make_shared<NumberedElement>(7), false));
    list = array;
  }
  EXPECT_TRUE(CFEqual(lists[0], lists[1]));
  for (CFTypeRef ref : {static_cast<CFTypeRef>(first), static_cast<CFTypeRef>(again),
                        static_cast<CFTypeRef>(other), lists[0], lists[1]}) {
    CFRelease(ref);
  }
  EXPECT_EQ(macsim::outstanding(), before);
}

TEST(BackendSeam, TheSharedStartOfAnElementCallHandsTheIdentityOver) {
  const long prepared = backend().prepared;
  CFStringGetTypeID();
  EXPECT_EQ(backend().prepared, prepared + 1);  // every call, Core Foundation's too

  AXUIElementRef element = new_reference(3);
  CFStringRef name = CFStringCreateWithBytes(kCFAllocatorDefault,
                                             reinterpret_cast<const UInt8*>("AXRole"), 6,
                                             kCFStringEncodingUTF8, 0);
  macsim::reset_calls();
  {
    macsim::cf::Call call("AXUIElementCopyAttributeValue");
    std::string read;
    macsim::cf::ElementIdentity* identity = nullptr;
    ASSERT_EQ(macsim::cf::begin_named_element_call(call, element, name, true, &read, &identity),
              kAXErrorSuccess);
    EXPECT_EQ(read, "AXRole");
    ASSERT_NE(dynamic_cast<NumberedElement*>(identity), nullptr);
    EXPECT_EQ(static_cast<NumberedElement*>(identity)->number(), 3);

    // A NULL element, a string in its place, a missing name or out-pointer: illegal arguments.
    const AXUIElementRef not_an_element = reinterpret_cast<AXUIElementRef>(name);
    EXPECT_EQ(macsim::cf::begin_element_call(call, nullptr, true, &identity),
              kAXErrorIllegalArgument);
    EXPECT_EQ(macsim::cf::begin_element_call(call, not_an_element, true, &identity),
              kAXErrorIllegalArgument);
    EXPECT_EQ(macsim::cf::begin_element_call(call, element, false, &identity),
              kAXErrorIllegalArgument);
    EXPECT_EQ(macsim::cf::begin_named_element_call(call, element, nullptr, true, &read, &identity),
              kAXErrorIllegalArgument);
  }
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue"), 1);
  EXPECT_EQ(macsim::calls("AXUIElementCopyAttributeValue:AXRole"), 1);
  EXPECT_EQ(macsim::ax_calls(), 1);
  CFRelease(name);
  CFRelease(element);
}

}  // namespace
