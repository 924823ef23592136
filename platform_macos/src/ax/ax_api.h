// The one place that decides what lies beneath the accessibility layer: the real macOS frameworks,
// the macsim stand-in (KIV_AX_USE_MACSIM, set by the build for the test variant and on every host
// other than macOS), or the AT-SPI bridge of a live Linux desktop (KIV_AX_USE_ATSPI), which
// defines the same names over the stand-in's Core Foundation part. Nothing else in the program
// includes a platform header for these APIs.
#ifndef PLATFORM_MACOS_AX_AX_API_H
#define PLATFORM_MACOS_AX_AX_API_H

#if defined(KIV_AX_USE_MACSIM) || defined(KIV_AX_USE_ATSPI)
#include <macsim/macsim.h>
#else
#include <ApplicationServices/ApplicationServices.h>
#include <CoreFoundation/CoreFoundation.h>

extern "C" {
// Exported by ApplicationServices but not declared in its public headers: the window number of the
// window that an accessibility element stands for.
AXError _AXUIElementGetWindow(AXUIElementRef element, CGWindowID* identifier);
}

// Where one request begins and ends: the stand-in and the AT-SPI bridge bound a request's work
// there; the real frameworks need no such thing.
inline void AXRequestBegin() {}
inline void AXRequestEnd() {}
#endif

// The ownership annotations of Core Foundation, for clang's static analyzer: a function that
// returns a reference with a retain for its caller, one that returns a borrowed reference, and a
// parameter that takes the caller's retain over. The platform's headers define them; the stand-in's
// need not, and compilers other than clang ignore them.
#if defined(__has_attribute)
#if __has_attribute(cf_returns_retained) && !defined(CF_RETURNS_RETAINED)
#define CF_RETURNS_RETAINED __attribute__((cf_returns_retained))
#endif
#if __has_attribute(cf_returns_not_retained) && !defined(CF_RETURNS_NOT_RETAINED)
#define CF_RETURNS_NOT_RETAINED __attribute__((cf_returns_not_retained))
#endif
#if __has_attribute(cf_consumed) && !defined(CF_CONSUMED)
#define CF_CONSUMED __attribute__((cf_consumed))
#endif
#endif
#ifndef CF_RETURNS_RETAINED
#define CF_RETURNS_RETAINED
#endif
#ifndef CF_RETURNS_NOT_RETAINED
#define CF_RETURNS_NOT_RETAINED
#endif
#ifndef CF_CONSUMED
#define CF_CONSUMED
#endif

#endif  // PLATFORM_MACOS_AX_AX_API_H
