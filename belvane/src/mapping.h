// What the platform's answers mean for a call: results, status and error-domain mappings, and the
// bundle-identifier rule. Plain C++, shared by every platform.
#ifndef BELVANE_MAPPING_H
#define BELVANE_MAPPING_H

#include <cstdint>

// The prefix a main bundle's identifier must begin with, final point included, before the
// notification center is asked. A macro, so that the Objective-C++ side can make a string literal
// of it.
#define BELVANE_BUNDLE_IDENTIFIER_PREFIX "com.kestrivalon."

namespace belvane {

// The result of one call.
enum class Permission : int32_t {
  kUnknown = 0,  // no answer could be obtained
  kDefault = 1,  // the user has not decided yet
  kDenied = 2,   // notifications are not allowed
  kGranted = 3,  // notifications are allowed, fully or provisionally
};

// The string a result is delivered as; any value other than 1, 2 or 3 is "unknown".
const char* PermissionString(int32_t value);

// The notification settings' authorizationStatus: 0 not determined, 1 denied, 2 authorized,
// 3 provisional; anything else is unknown.
Permission PermissionFromStatus(long long status);

// The domain of an error the authorization request reported.
enum class ErrorDomain {
  kUserNotifications,  // UNErrorDomain
  kCocoa,              // NSCocoaErrorDomain
  kOther,
};

// The label an error event line carries for the domain.
const char* ErrorDomainLabel(ErrorDomain domain);

// The result of an authorization request that reported an error: "denied" for UNErrorDomain code 1
// (notifications not allowed), "unknown" for anything else.
Permission PermissionFromRequestError(ErrorDomain domain, long long code);

// The options of an authorization request: badge (1), sound (2) and alert (4).
constexpr unsigned long kAuthorizationOptions = 1 | 2 | 4;

}  // namespace belvane

#endif
