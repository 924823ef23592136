// The stand-in's declarations have the platform's types and values, so that what compiles here
// compiles against the real frameworks and means the same there. Checked at compile time.
#include <gtest/gtest.h>

#include <type_traits>

#include "macsim/macsim.h"

namespace {

// A scoped enumeration would meet these conditions too. The value checks below show the
// enumerators to be unscoped, since kAXErrorSuccess == 0 would not compile otherwise.
template <typename Enum, typename Underlying>
constexpr bool is_typed_enum() {
  return std::is_enum<Enum>::value &&
         std::is_same<std::underlying_type_t<Enum>, Underlying>::value &&
         !std::is_convertible<int, Enum>::value;
}

// is_same compares types, not sizes: unsigned long long would fail here even where it is as wide
// as unsigned long. Overloads, templates and pointer arguments tell the two apart.
static_assert(std::is_same<CFTypeID, unsigned long>::value, "CFTypeID");
static_assert(std::is_same<CFIndex, long>::value, "CFIndex");
// Not bool: storing 256 in an unsigned char gives 0, while storing it in a bool gives true.
static_assert(std::is_same<Boolean, unsigned char>::value, "Boolean");
// unsigned short and char16_t are distinct types in C++, so a char16_t buffer, such as that of a
// std::u16string, needs a cast before it can be passed as const UniChar*.
static_assert(std::is_same<UniChar, unsigned short>::value, "UniChar");
static_assert(std::is_same<CFStringEncoding, unsigned int>::value, "CFStringEncoding");
static_assert(std::is_same<CGFloat, double>::value, "CGFloat");
static_assert(std::is_same<CGWindowID, unsigned int>::value, "CGWindowID");
static_assert(std::is_same<CFTimeInterval, double>::value, "CFTimeInterval");

// Enumerations with a fixed underlying type: an integer must be cast to become one.
static_assert(is_typed_enum<AXError, int32_t>(), "AXError");
static_assert(is_typed_enum<AXValueType, uint32_t>(), "AXValueType");
// Signed, because the private state is -1.
static_assert(is_typed_enum<CGEventSourceStateID, int32_t>(), "CGEventSourceStateID");
static_assert(is_typed_enum<CGEventType, uint32_t>(), "CGEventType");
static_assert(is_typed_enum<CFNumberType, CFIndex>(), "CFNumberType");
static_assert(is_typed_enum<CFStringBuiltInEncodings, CFStringEncoding>(), "encodings");

// The codes descend and have gaps, as from -25202 to -25204, so they need explicit values: an
// enumerator left without one gets its predecessor plus 1, which is -25201 after -25202.
static_assert(kAXErrorSuccess == 0 && kAXErrorFailure == -25200 &&
                  kAXErrorIllegalArgument == -25201 && kAXErrorInvalidUIElement == -25202 &&
                  kAXErrorCannotComplete == -25204 && kAXErrorAttributeUnsupported == -25205 &&
                  kAXErrorActionUnsupported == -25206 && kAXErrorAPIDisabled == -25211 &&
                  kAXErrorNoValue == -25212 && kAXErrorNotEnoughPrecision == -25214,
              "AXError values");
// AXValueGetValue takes one of these beside a void*, so the compiler cannot catch a number that
// stands for the wrong structure.
static_assert(kAXValueTypeIllegal == 0 && kAXValueTypeCGPoint == 1 && kAXValueTypeCGSize == 2 &&
                  kAXValueTypeCGRect == 3 && kAXValueTypeCFRange == 4 && kAXValueTypeAXError == 5,
              "AXValueType values");
static_assert(kCGEventSourceStatePrivate == -1 && kCGEventSourceStateCombinedSessionState == 0 &&
                  kCGEventSourceStateHIDSystemState == 1,
              "CGEventSourceStateID values");
// The cast puts both sides in 32 unsigned bits, so the constant passes whether it is written as
// all ones or as -1 cast to the enumeration.
static_assert(static_cast<uint32_t>(kCGAnyInputEventType) == 0xFFFFFFFFu, "kCGAnyInputEventType");
static_assert(kCFStringEncodingUTF8 == 0x08000100, "kCFStringEncodingUTF8");
static_assert(kCFNumberSInt64Type == 4 && kCFNumberFloat64Type == 6 && kCFNumberDoubleType == 13,
              "CFNumberType values");

// The signatures, as function pointer types.
static_assert(std::is_same<decltype(&AXUIElementCopyAttributeValue),
                           AXError (*)(AXUIElementRef, CFStringRef, CFTypeRef*)>::value,
              "AXUIElementCopyAttributeValue");
static_assert(
    std::is_same<decltype(&AXUIElementGetPid), AXError (*)(AXUIElementRef, pid_t*)>::value,
    "AXUIElementGetPid");
// Boolean, not AXError: here nonzero means success, whereas kAXErrorSuccess is 0.
static_assert(
    std::is_same<decltype(&AXValueGetValue), Boolean (*)(AXValueRef, AXValueType, void*)>::value,
    "AXValueGetValue");
static_assert(
    std::is_same<decltype(&CFArrayGetValueAtIndex), const void* (*)(CFArrayRef, CFIndex)>::value,
    "CFArrayGetValueAtIndex");
static_assert(std::is_same<decltype(&AXUIElementCopyMultipleAttributeValues),
                           AXError (*)(AXUIElementRef, CFArrayRef, AXCopyMultipleAttributeOptions,
                                       CFArrayRef*)>::value,
              "AXUIElementCopyMultipleAttributeValues");
// A plain integer, so that 0 passes as the options.
static_assert(std::is_same<AXCopyMultipleAttributeOptions, uint32_t>::value &&
                  kAXCopyMultipleAttributeOptionStopOnError == 0x1,
              "AXCopyMultipleAttributeOptions");
// The values are const void**, not const void* const*, so an array whose own elements are const
// does not convert without a cast.
static_assert(
    std::is_same<decltype(&CFArrayCreate), CFArrayRef (*)(CFAllocatorRef, const void**, CFIndex,
                                                          const CFArrayCallBacks*)>::value,
    "CFArrayCreate");
static_assert(std::is_same<decltype(&CFStringCreateWithCharacters),
                           CFStringRef (*)(CFAllocatorRef, const UniChar*, CFIndex)>::value,
              "CFStringCreateWithCharacters");
static_assert(std::is_same<decltype(&CGEventSourceSecondsSinceLastEventType),
                           CFTimeInterval (*)(CGEventSourceStateID, CGEventType)>::value,
              "CGEventSourceSecondsSinceLastEventType");

TEST(Declarations, TheDefaultAllocatorIsAVariableHoldingNull) {
  // A variable on the platform, not a macro: it can be named with its scope and addressed.
  const CFAllocatorRef* allocator = &::kCFAllocatorDefault;
  // Checked at run time, since the value of an ordinary variable is not a constant expression for
  // static_assert.
  EXPECT_EQ(*allocator, nullptr);
}

}  // namespace
