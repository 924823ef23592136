/*
 * macsim: a stand-in for the parts of Core Foundation, ApplicationServices (accessibility) and
 * Core Graphics (event source) that kiv-computer-use calls, for hosts other than macOS.
 *
 * The names, types, signatures and constant values are the platform's public ones, so that the same
 * program source compiles against either. Behaviour follows the platform's documentation: Copy and
 * Create results carry one retain for the caller, items read from arrays are borrowed, strings are
 * UTF-16 inside, and accessibility calls answer with the platform's AXError codes.
 *
 * The desktop being simulated is read from the JSON file named by MACSIM_DESKTOP (a built-in sample
 * desktop serves when it is unset); see macsim/README.md. C++ tests can build and change the
 * desktop in-process through <macsim/testing.h>.
 */
#ifndef MACSIM_MACSIM_H
#define MACSIM_MACSIM_H

#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The platform declares these enumerations with a fixed underlying type, so that in C++ each is a
 * type of its own that an integer does not convert to implicitly. The same here, so that code which
 * compiles against the stand-in compiles against the platform too. */
#ifdef __cplusplus
#define MACSIM_ENUM(_type, _name) enum _name : _type
#else
#define MACSIM_ENUM(_type, _name) enum _name
#endif

/* ---- Core Foundation ---------------------------------------------------------------------- */

typedef const void* CFTypeRef;
typedef unsigned long CFTypeID;
typedef long CFIndex;
typedef unsigned char Boolean;
typedef unsigned char UInt8;
typedef uint16_t UniChar;
typedef uint32_t CFStringEncoding;
typedef double CFTimeInterval;

typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFArray* CFArrayRef;
typedef const struct __CFBoolean* CFBooleanRef;
typedef const struct __CFNumber* CFNumberRef;

typedef struct {
  CFIndex location;
  CFIndex length;
} CFRange;

static inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
  CFRange range;
  range.location = location;
  range.length = length;
  return range;
}

/* A variable holding NULL, as on the platform. */
extern const CFAllocatorRef kCFAllocatorDefault;

typedef MACSIM_ENUM(CFStringEncoding, CFStringBuiltInEncodings){
    kCFStringEncodingUTF8 = 0x08000100} CFStringBuiltInEncodings;

typedef MACSIM_ENUM(CFIndex, CFNumberType){kCFNumberSInt64Type = 4, kCFNumberFloat64Type = 6,
                                           kCFNumberDoubleType = 13} CFNumberType;

extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;

CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);

CFTypeID CFStringGetTypeID(void);
CFTypeID CFArrayGetTypeID(void);
CFTypeID CFBooleanGetTypeID(void);
CFTypeID CFNumberGetTypeID(void);

CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars,
                                         CFIndex numChars);
CFIndex CFStringGetLength(CFStringRef theString);
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer);

/* The callbacks of an array's items. Arrays of Core Foundation objects are made with
 * kCFTypeArrayCallBacks, which retain an item as it goes in and release it as the array is freed.
 */
typedef const void* (*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFArrayEqualCallBack)(const void* value1, const void* value2);
typedef struct {
  CFIndex version;
  CFArrayRetainCallBack retain;
  CFArrayReleaseCallBack release;
  CFArrayCopyDescriptionCallBack copyDescription;
  CFArrayEqualCallBack equal;
} CFArrayCallBacks;

extern const CFArrayCallBacks kCFTypeArrayCallBacks;

CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks);
CFIndex CFArrayGetCount(CFArrayRef theArray);
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);

Boolean CFBooleanGetValue(CFBooleanRef boolean);
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);

/* ---- Core Graphics geometry and event source ---------------------------------------------- */

typedef double CGFloat;
typedef struct CGPoint {
  CGFloat x;
  CGFloat y;
} CGPoint;
typedef struct CGSize {
  CGFloat width;
  CGFloat height;
} CGSize;
typedef uint32_t CGWindowID;

typedef MACSIM_ENUM(int32_t, CGEventSourceStateID){
    kCGEventSourceStatePrivate = -1, kCGEventSourceStateCombinedSessionState = 0,
    kCGEventSourceStateHIDSystemState = 1} CGEventSourceStateID;
typedef MACSIM_ENUM(uint32_t, CGEventType){kCGEventNull = 0} CGEventType;
#define kCGAnyInputEventType ((CGEventType)(~0u))

CFTimeInterval CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID stateID,
                                                      CGEventType eventType);

/* ---- Accessibility (ApplicationServices / HIServices) ------------------------------------- */

typedef const struct __AXUIElement* AXUIElementRef;
typedef const struct __AXValue* AXValueRef;

typedef MACSIM_ENUM(int32_t, AXError){kAXErrorSuccess = 0,
                                      kAXErrorFailure = -25200,
                                      kAXErrorIllegalArgument = -25201,
                                      kAXErrorInvalidUIElement = -25202,
                                      kAXErrorInvalidUIElementObserver = -25203,
                                      kAXErrorCannotComplete = -25204,
                                      kAXErrorAttributeUnsupported = -25205,
                                      kAXErrorActionUnsupported = -25206,
                                      kAXErrorNotificationUnsupported = -25207,
                                      kAXErrorNotImplemented = -25208,
                                      kAXErrorNotificationAlreadyRegistered = -25209,
                                      kAXErrorNotificationNotRegistered = -25210,
                                      kAXErrorAPIDisabled = -25211,
                                      kAXErrorNoValue = -25212,
                                      kAXErrorParameterizedAttributeUnsupported = -25213,
                                      kAXErrorNotEnoughPrecision = -25214} AXError;

typedef MACSIM_ENUM(uint32_t, AXValueType){
    kAXValueTypeIllegal = 0, kAXValueTypeCGPoint = 1, kAXValueTypeCGSize = 2,
    kAXValueTypeCGRect = 3,  kAXValueTypeCFRange = 4, kAXValueTypeAXError = 5} AXValueType;

/* Options of AXUIElementCopyMultipleAttributeValues: a plain integer in C++, as the platform's
 * CF_OPTIONS makes it, so that 0 passes as it is. */
typedef uint32_t AXCopyMultipleAttributeOptions;
enum { kAXCopyMultipleAttributeOptionStopOnError = 0x1 };

Boolean AXIsProcessTrusted(void);
CFTypeID AXUIElementGetTypeID(void);
AXUIElementRef AXUIElementCreateApplication(pid_t pid);
AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                      CFTypeRef* value);
AXError AXUIElementCopyMultipleAttributeValues(AXUIElementRef element, CFArrayRef attributes,
                                               AXCopyMultipleAttributeOptions options,
                                               CFArrayRef* values);
AXError AXUIElementCopyActionNames(AXUIElementRef element, CFArrayRef* names);
AXError AXUIElementIsAttributeSettable(AXUIElementRef element, CFStringRef attribute,
                                       Boolean* settable);
AXError AXUIElementPerformAction(AXUIElementRef element, CFStringRef action);
AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                     CFTypeRef value);
AXError AXUIElementGetPid(AXUIElementRef element, pid_t* pid);

CFTypeID AXValueGetTypeID(void);
AXValueType AXValueGetType(AXValueRef value);
Boolean AXValueGetValue(AXValueRef value, AXValueType theType, void* valuePtr);

/* Not declared by the platform's public headers; exported by ApplicationServices. */
AXError _AXUIElementGetWindow(AXUIElementRef element, CGWindowID* identifier);

/* Not the platform's: where one request of the program begins and ends, so that what lies beneath
 * can bound the work of one request and forget at its end what it learned during it. The real
 * frameworks have no such calls; on macOS they are the program's own no-ops (ax_api.h). */
void AXRequestBegin(void);
void AXRequestEnd(void);

#undef MACSIM_ENUM

#ifdef __cplusplus
}
#endif

#endif /* MACSIM_MACSIM_H */
