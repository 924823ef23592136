// Core Foundation objects of the stand-in: fresh references, storage reuse, retain counts,
// UTF-16 strings, equality, numbers, and the faults that abort the process.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using macsim_test::copy;
using macsim_test::Str;
using macsim_test::units;

// Checks the object model beneath the accessibility calls: identity against equality, ownership,
// storage reuse, text conversion, and the aborts that follow misuse. Objects come from two
// sources, strings the tests create and values copied from small_desktop, which the fixture loads
// before each test. Ownership is followed through two numbers, the retains held on one object and
// the outstanding total, and a test that takes a baseline compares later totals with it. The
// faults run in death tests, since each of them ends the process.
class CoreFoundation : public ::testing::Test {
 protected:
  void SetUp() override { macsim::load_desktop_or_die(macsim_test::small_desktop); }
};

TEST_F(CoreFoundation, EveryCopyOfAnElementIsANewReferenceToTheSameElement) {
  AXUIElementRef button = macsim::copy_element("button");
  AXUIElementRef window = macsim::copy_element("win");
  CFTypeRef first = nullptr;
  CFTypeRef second = nullptr;
  ASSERT_EQ(copy(button, "AXWindow", &first), kAXErrorSuccess);
  ASSERT_EQ(copy(button, "AXWindow", &second), kAXErrorSuccess);
  // The addresses must differ while CFEqual holds, so code that compares pointers to recognize an
  // element fails here as it would on the platform.
  EXPECT_NE(first, second);
  EXPECT_NE(first, static_cast<CFTypeRef>(window));
  EXPECT_TRUE(CFEqual(first, second));
  EXPECT_TRUE(CFEqual(first, window));
  EXPECT_FALSE(CFEqual(first, button));
  EXPECT_EQ(CFGetTypeID(first), AXUIElementGetTypeID());
  EXPECT_EQ(CFGetTypeID(second), CFGetTypeID(window));
  EXPECT_EQ(macsim::element_id(static_cast<AXUIElementRef>(first)), "win");

  // Lists too: AXChildren and AXWindows give new arrays of new references.
  CFTypeRef children_a = nullptr;
  CFTypeRef children_b = nullptr;
  ASSERT_EQ(copy(window, "AXChildren", &children_a), kAXErrorSuccess);
  ASSERT_EQ(copy(window, "AXChildren", &children_b), kAXErrorSuccess);
  auto list_a = static_cast<CFArrayRef>(children_a);
  auto list_b = static_cast<CFArrayRef>(children_b);
  ASSERT_EQ(CFArrayGetCount(list_a), 5);
  for (CFIndex i = 0; i < 5; ++i) {
    // Checked item by item, because two distinct arrays could still share their items.
    EXPECT_NE(CFArrayGetValueAtIndex(list_a, i), CFArrayGetValueAtIndex(list_b, i));
    EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(list_a, i), CFArrayGetValueAtIndex(list_b, i)));
  }
  // "label" is listed twice: two references, one element.
  EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(list_a, 2), CFArrayGetValueAtIndex(list_a, 3)));
  // Arrays are equal when their items are equal in order, although no item has the same address in
  // both.
  EXPECT_TRUE(CFEqual(children_a, children_b));

  // Two application elements are equal because they name the same pid, with no copy from a common
  // source between them.
  AXUIElementRef app_a = AXUIElementCreateApplication(100);
  AXUIElementRef app_b = AXUIElementCreateApplication(100);
  CFTypeRef windows = nullptr;
  ASSERT_EQ(copy(app_a, "AXWindows", &windows), kAXErrorSuccess);
  EXPECT_NE(app_a, app_b);
  EXPECT_TRUE(CFEqual(app_a, app_b));
  ASSERT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(windows)), 1);
  EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(windows), 0), window));

  for (CFTypeRef ref : {first, second, children_a, children_b, windows,
                        static_cast<CFTypeRef>(app_a), static_cast<CFTypeRef>(app_b),
                        static_cast<CFTypeRef>(button), static_cast<CFTypeRef>(window)}) {
    CFRelease(ref);
  }
}

TEST_F(CoreFoundation, FreedStorageIsReusedFirst) {
  AXUIElementRef window = macsim::copy_element("win");
  // Kept only to compare addresses; the object is never used through it after the release.
  const void* address = window;
  CFRelease(window);
  AXUIElementRef button = macsim::copy_element("button");
  // Shows why an address does not identify an object: an old pointer to the window would now name
  // the button.
  EXPECT_EQ(static_cast<const void*>(button), address);  // same address, another element
  EXPECT_EQ(macsim::element_id(button), "button");

  // Last in, first out, across kinds of object.
  Str text("x");
  CFTypeRef role = nullptr;
  ASSERT_EQ(copy(button, "AXRole", &role), kAXErrorSuccess);
  const void* role_address = role;
  // The order of these two releases fixes the rest of the test. The role is freed last, so the
  // next object takes its storage, and the one after that takes the button's.
  CFRelease(button);
  CFRelease(role);
  AXUIElementRef again = AXUIElementCreateApplication(100);
  EXPECT_EQ(static_cast<const void*>(again), role_address);
  AXUIElementRef next = macsim::copy_element("label");
  EXPECT_EQ(static_cast<const void*>(next), address);
  CFRelease(again);
  CFRelease(next);
}

TEST_F(CoreFoundation, RetainCountsAndOutstandingFollowTheProgramsRetains) {
  // The tests compare with a baseline and not with zero, so retains held elsewhere do not matter.
  const long before = macsim::outstanding();
  AXUIElementRef window = macsim::copy_element("win");
  EXPECT_EQ(macsim::retain_count(window), 1);
  EXPECT_EQ(CFRetain(window), static_cast<CFTypeRef>(window));
  EXPECT_EQ(CFGetRetainCount(window), 2);
  // One retain from the copy and one from CFRetain make 2, both on the same object.
  EXPECT_EQ(macsim::outstanding(), before + 2);

  // Items read from an array are borrowed; the array holds them until it is freed.
  CFTypeRef children = nullptr;
  ASSERT_EQ(copy(window, "AXChildren", &children), kAXErrorSuccess);
  // Only the array adds to the total, 2 + 1 = 3; the items inside are held by the array and not by
  // the program.
  EXPECT_EQ(macsim::outstanding(), before + 3);
  CFTypeRef item = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(children), 0);
  EXPECT_EQ(macsim::retain_count(item), 0);
  // Must come before the array is released, which would otherwise free the item. The retain brings
  // the total to 4 and the release of the array brings it back to 3.
  CFRetain(item);
  CFRelease(children);
  EXPECT_EQ(macsim::retain_count(item), 1);
  EXPECT_EQ(macsim::element_id(static_cast<AXUIElementRef>(item)), "button");
  EXPECT_EQ(macsim::outstanding(), before + 3);

  // The boolean constants count like any other object.
  CFTypeRef enabled = nullptr;
  ASSERT_EQ(copy(static_cast<AXUIElementRef>(item), "AXEnabled", &enabled), kAXErrorSuccess);
  // Pointers can be compared here because the boolean constants are single objects and not made
  // anew for each copy.
  EXPECT_EQ(enabled, static_cast<CFTypeRef>(kCFBooleanTrue));
  EXPECT_EQ(macsim::outstanding(), before + 4);

  CFRelease(enabled);
  CFRelease(item);
  // The window is released twice, once for the copy and once for the CFRetain. With the two
  // releases above, the 4 outstanding retains return to the baseline.
  CFRelease(window);
  CFRelease(window);
  EXPECT_EQ(macsim::outstanding(), before);
  // Asking for the retain count of a freed object gives 0 and does not abort, unlike the Core
  // Foundation calls on such an object.
  EXPECT_EQ(macsim::retain_count(window), 0);  // released: no longer a live object
}

// Pairs input bytes with the units expected from them. Both members are string objects that carry
// a length, so a NUL in the middle does not cut a case short.
struct Utf16Case {
  std::string utf8;
  std::u16string expected;
};

TEST_F(CoreFoundation, StringsAreUtf16Inside) {
  const std::vector<Utf16Case> cases = {
      {"", u""},
      {"abc", u"abc"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // an embedded NUL is a character
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // two code units
      {"x\xF4\x8F\xBF\xBFy", u"x\U0010FFFFy"},
  };
  for (const Utf16Case& test : cases) {
    Str string(test.utf8);
    ASSERT_NE(string.get(), nullptr) << test.utf8;
    EXPECT_EQ(CFGetTypeID(string.get()), CFStringGetTypeID());
    // The length counts UTF-16 units and not bytes or characters: "x", U+10FFFF and "y" are 6
    // bytes and 3 characters but 4 units.
    EXPECT_EQ(CFStringGetLength(string.get()), static_cast<CFIndex>(test.expected.size()));
    EXPECT_EQ(units(string.get()), test.expected) << test.utf8;
  }

  // A range may cut a surrogate pair.
  Str mixed("a\xF0\x9F\x98\x80z");
  UniChar unit = 0;
  // The units are "a", 0xD83D, 0xDE00 and "z", so one unit from index 1 is the first half of the
  // pair. U+1F600 less 0x10000 is 0xF600, whose upper ten bits are 0x3D, giving 0xD800 + 0x3D.
  CFStringGetCharacters(mixed.get(), CFRangeMake(1, 1), &unit);
  EXPECT_EQ(unit, 0xD83D);

  // A string from the desktop file keeps its NUL and astral character.
  AXUIElementRef field = macsim::copy_element("field");
  CFTypeRef value = nullptr;
  ASSERT_EQ(copy(field, "AXValue", &value), kAXErrorSuccess);
  // The five units are "a", NUL, "b" and the two halves of U+1F600. The length is passed because
  // the constructor would otherwise stop at the NUL.
  EXPECT_EQ(units(value), std::u16string(u"a\0b\U0001F600", 5));
  CFRelease(value);
  CFRelease(field);
}

// From UTF-8 bytes the platform drops one leading byte order mark, as an external representation
// or not; from UTF-16 units it keeps every unit, U+FEFF and unpaired surrogates included.
TEST_F(CoreFoundation, BytesLoseOneLeadingByteOrderMarkUnitsLoseNothing) {
  // The literals are split after the last \xBF because a hex escape takes in as many hex digits as
  // follow, and "a" and "b" are hex digits.
  const std::vector<Utf16Case> from_bytes = {
      {"\xEF\xBB\xBF"
       "ab",
       u"ab"},
      {"\xEF\xBB\xBF", u""},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "ab",
       u"\uFEFFab"},  // only the first
      {"a\xEF\xBB\xBF"
       "b",
       u"a\uFEFFb"},  // only a leading one
  };
  for (const Utf16Case& test : from_bytes) {
    // Both values of the flag must give the same string, so the mark is dropped whether or not the
    // caller declares an external representation.
    for (const Boolean external : {Boolean{0}, Boolean{1}}) {
      CFStringRef string = CFStringCreateWithBytes(
          kCFAllocatorDefault, reinterpret_cast<const UInt8*>(test.utf8.data()),
          static_cast<CFIndex>(test.utf8.size()), kCFStringEncodingUTF8, external);
      ASSERT_NE(string, nullptr);
      EXPECT_EQ(units(string), test.expected) << test.utf8 << " external " << int{external};
      CFRelease(string);
    }
  }

  const long before = macsim::outstanding();
  // The lone 0xD800 is not valid text in UTF-16, but it must pass through unchanged, and the empty
  // string must still give an object and not null.
  for (const std::u16string& text :
       {std::u16string(u"\uFEFFab"), std::u16string(u"\uFEFF\uFEFF"), std::u16string(1, u'\xD800'),
        std::u16string(u"a\0b", 3), std::u16string()}) {
    CFStringRef string = CFStringCreateWithCharacters(kCFAllocatorDefault,
                                                      reinterpret_cast<const UniChar*>(text.data()),
                                                      static_cast<CFIndex>(text.size()));
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(macsim::retain_count(string), 1);  // a Create result
    EXPECT_EQ(units(string), text);
    CFRelease(string);
  }
  EXPECT_EQ(macsim::outstanding(), before);
}

TEST_F(CoreFoundation, InvalidUtf8GivesNoString) {
  // Each entry breaks a different rule of UTF-8, and the last one fails only after two valid
  // bytes, so a valid start must not produce a shortened string. \xED\xA0\x80 would decode to
  // 0xD800, which UTF-8 does not allow, although CFStringCreateWithCharacters accepts that unit.
  const std::vector<std::string> invalid = {
      "\x80",              // a continuation byte alone
      "\xC0\x80",          // an overlong NUL
      "\xE0\x80\xAF",      // an overlong slash
      "\xED\xA0\x80",      // an encoded surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xE2\x82",          // cut short
      "ab\xFF",
  };
  const long before = macsim::outstanding();
  for (const std::string& bytes : invalid) {
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                      static_cast<CFIndex>(bytes.size()), kCFStringEncodingUTF8, 0),
              nullptr);
  }
  // A failed creation must leave no half-made object counted against the program.
  EXPECT_EQ(macsim::outstanding(), before);
}

TEST_F(CoreFoundation, EqualityAndNumbers) {
  Str a("same");
  Str b("same");
  Str c("other");
  EXPECT_TRUE(CFEqual(a.get(), b.get()));
  EXPECT_FALSE(CFEqual(a.get(), c.get()));
  // The two constants share a type, so this shows that their values are compared as well.
  EXPECT_FALSE(CFEqual(kCFBooleanTrue, kCFBooleanFalse));
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
  EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
  EXPECT_EQ(CFGetTypeID(kCFBooleanFalse), CFBooleanGetTypeID());

  AXUIElementRef field = macsim::copy_element("field");
  CFTypeRef count = nullptr;
  CFTypeRef scale = nullptr;
  CFTypeRef count_again = nullptr;
  ASSERT_EQ(copy(field, "AXNumberOfCharacters", &count), kAXErrorSuccess);
  ASSERT_EQ(copy(field, "AXNumberOfCharacters", &count_again), kAXErrorSuccess);
  ASSERT_EQ(copy(field, "AXScale", &scale), kAXErrorSuccess);
  EXPECT_EQ(CFGetTypeID(count), CFNumberGetTypeID());
  // Two separate copies of the number 4 are equal by value, while the 1.5 below is not, nor is an
  // object of another type.
  EXPECT_TRUE(CFEqual(count, count_again));
  EXPECT_FALSE(CFEqual(count, scale));
  EXPECT_FALSE(CFEqual(count, a.get()));

  std::int64_t whole = 0;
  double real = 0.0;
  EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(count), kCFNumberSInt64Type, &whole));
  EXPECT_EQ(whole, 4);
  // A number stored as an integer can be read as floating point, and 4 converts exactly, so the
  // call reports success.
  EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(count), kCFNumberFloat64Type, &real));
  EXPECT_EQ(real, 4.0);
  EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(scale), kCFNumberDoubleType, &real));
  EXPECT_EQ(real, 1.5);
  // The result tells whether the conversion was exact, not whether anything was written: 1.5 is
  // cut to 1, which is stored although the call returns false.
  EXPECT_FALSE(CFNumberGetValue(static_cast<CFNumberRef>(scale), kCFNumberSInt64Type, &whole));
  EXPECT_EQ(whole, 1);  // converted, but not exactly

  // Arrays hold mixed items and compare item by item.
  CFTypeRef mixed = nullptr;
  CFTypeRef mixed_again = nullptr;
  ASSERT_EQ(copy(field, "AXMixed", &mixed), kAXErrorSuccess);
  ASSERT_EQ(copy(field, "AXMixed", &mixed_again), kAXErrorSuccess);
  auto list = static_cast<CFArrayRef>(mixed);
  ASSERT_EQ(CFArrayGetCount(list), 3);
  EXPECT_EQ(CFGetTypeID(CFArrayGetValueAtIndex(list, 0)), CFStringGetTypeID());
  EXPECT_EQ(CFGetTypeID(CFArrayGetValueAtIndex(list, 1)), CFNumberGetTypeID());
  EXPECT_EQ(CFGetTypeID(CFArrayGetValueAtIndex(list, 2)), AXUIElementGetTypeID());
  // The last item is an element, for which each copy makes a new reference, so the arrays are
  // equal only because their items are compared with CFEqual's rules and not by address.
  EXPECT_TRUE(CFEqual(mixed, mixed_again));
  EXPECT_FALSE(CFEqual(mixed, count));

  for (CFTypeRef ref :
       {count, count_again, scale, mixed, mixed_again, static_cast<CFTypeRef>(field)}) {
    CFRelease(ref);
  }
}

TEST_F(CoreFoundation, AccessibilityValuesGiveOnlyTheirOwnType) {
  AXUIElementRef window = macsim::copy_element("win");
  AXUIElementRef button = macsim::copy_element("button");
  CFTypeRef position = nullptr;
  CFTypeRef size = nullptr;
  CFTypeRef range = nullptr;
  ASSERT_EQ(copy(window, "AXPosition", &position), kAXErrorSuccess);
  ASSERT_EQ(copy(window, "AXSize", &size), kAXErrorSuccess);
  ASSERT_EQ(copy(button, "AXVisibleCharacterRange", &range), kAXErrorSuccess);
  EXPECT_EQ(CFGetTypeID(position), AXValueGetTypeID());
  EXPECT_EQ(AXValueGetType(static_cast<AXValueRef>(position)), kAXValueTypeCGPoint);
  EXPECT_EQ(AXValueGetType(static_cast<AXValueRef>(range)), kAXValueTypeCFRange);

  CGPoint point = {0, 0};
  CGSize extent = {0, 0};
  CFRange span = {0, 0};
  EXPECT_TRUE(AXValueGetValue(static_cast<AXValueRef>(position), kAXValueTypeCGPoint, &point));
  // Both coordinates are negative, so a reading that clamps or drops the sign would show here.
  EXPECT_EQ(point.x, -1200.0);
  EXPECT_EQ(point.y, -30.0);
  // A point and a size each hold two doubles, so only the type check keeps one from being read as
  // the other. On a mismatch the call returns false and leaves the output as it was.
  EXPECT_FALSE(AXValueGetValue(static_cast<AXValueRef>(position), kAXValueTypeCGSize, &extent));
  EXPECT_EQ(extent.width, 0.0);  // untouched
  EXPECT_TRUE(AXValueGetValue(static_cast<AXValueRef>(size), kAXValueTypeCGSize, &extent));
  EXPECT_EQ(extent.width, 800.0);
  // An infinite height is passed on as it is; code that computes with a size has to allow for it.
  EXPECT_TRUE(std::isinf(extent.height));
  EXPECT_TRUE(AXValueGetValue(static_cast<AXValueRef>(range), kAXValueTypeCFRange, &span));
  EXPECT_EQ(span.location, 2);
  EXPECT_EQ(span.length, 7);
  EXPECT_FALSE(AXValueGetValue(static_cast<AXValueRef>(range), kAXValueTypeCGPoint, &point));

  // A value of another kind holds no point.
  Str text("not a value");
  EXPECT_FALSE(
      AXValueGetValue(reinterpret_cast<AXValueRef>(text.get()), kAXValueTypeCGPoint, &point));
  for (CFTypeRef ref :
       {position, size, range, static_cast<CFTypeRef>(window), static_cast<CFTypeRef>(button)}) {
    CFRelease(ref);
  }
}

using CoreFoundationDeathTest = CoreFoundation;

// EXPECT_DEATH runs its statement in a child process and matches the pattern against what it
// writes to stderr. The leaks and double releases inside the blocks therefore do not touch the
// test's own objects or counts.
TEST_F(CoreFoundationDeathTest, FaultsAbortWithAMessageNamingThem) {
  EXPECT_DEATH(CFRelease(nullptr), "macsim: CFRelease of NULL");
  EXPECT_DEATH(CFRetain(nullptr), "macsim: CFRetain of NULL");
  EXPECT_DEATH(CFGetTypeID(nullptr), "macsim: CFGetTypeID of NULL");
  // The second release finds storage that is free and not yet reused, so the fault can be named.
  // Had another object been made in between, the address would belong to that object, as in
  // FreedStorageIsReusedFirst.
  EXPECT_DEATH(
      {
        AXUIElementRef window = macsim::copy_element("win");
        CFRelease(window);
        CFRelease(window);
      },
      "macsim: CFRelease of a released object");
  // Releases the string behind the back of its Str owner; the abort comes at the length call,
  // before the owner's own release is reached.
  EXPECT_DEATH(
      {
        Str text("gone");
        CFStringRef kept = text.get();
        CFRelease(kept);
        CFStringGetLength(kept);
      },
      "macsim: CFStringGetLength of a released object");
  // The item is alive but held only by its array, so its count is zero. That makes the message
  // differ from the one for a released object.
  EXPECT_DEATH(
      {
        AXUIElementRef window = macsim::copy_element("win");
        CFTypeRef children = nullptr;
        copy(window, "AXChildren", &children);
        CFRelease(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(children), 0));  // borrowed
      },
      "macsim: CFRelease of an object whose retain count is zero");
  // The program has taken no retain on the constant, so it may not release it. After a copy
  // returns the constant, one release is owed, as in the retain count test.
  EXPECT_DEATH(CFRelease(kCFBooleanTrue),
               "macsim: CFRelease of an object whose retain count is zero");
  // An address that is valid memory but no object, which must be recognized as such and not read
  // as one.
  static int not_an_object = 0;
  EXPECT_DEATH(CFRetain(&not_an_object), "macsim: CFRetain of something that is not");
  // The string has 3 units and the range covers indexes 2 and 3, ending at 4. The buffer has room
  // for 8, so the range is the only thing wrong.
  EXPECT_DEATH(
      {
        Str text("abc");
        UniChar buffer[8];
        CFStringGetCharacters(text.get(), CFRangeMake(2, 2), buffer);
      },
      "macsim: CFStringGetCharacters with a range outside the string");
}

}  // namespace
