/*
 * Stateless lookups turn platform numbers into results, and results into string literals that
 * callers need not free. Values outside the known ones fall through to unknown or other, never to
 * an error.
 */
#include "mapping.h"

namespace belvane {

const char* PermissionString(int32_t value) {
  switch (value) {
    case static_cast<int32_t>(Permission::kDefault):
      return "default";
    case static_cast<int32_t>(Permission::kDenied):
      return "denied";
    case static_cast<int32_t>(Permission::kGranted):
      return "granted";
    default:
      return "unknown";
  }
}

Permission PermissionFromStatus(long long status) {
  switch (status) {
    case 0:
      return Permission::kDefault;
    case 1:
      return Permission::kDenied;
    case 2:
    // Statuses 2 and 3 both give kGranted, while 4 gives kUnknown.
    case 3:
      return Permission::kGranted;
    default:
      return Permission::kUnknown;
  }
}

const char* ErrorDomainLabel(ErrorDomain domain) {
  switch (domain) {
    case ErrorDomain::kUserNotifications:
      return "user-notifications";
    case ErrorDomain::kCocoa:
      return "cocoa";
    case ErrorDomain::kOther:
      // With no default case, compilers can warn when a new domain lacks a label.
      break;
  }
  return "other";
}

Permission PermissionFromRequestError(ErrorDomain domain, long long code) {
  // The code counts only within its domain: kCocoa with code 1 gives kUnknown.
  return domain == ErrorDomain::kUserNotifications && code == 1 ? Permission::kDenied
                                                                : Permission::kUnknown;
}

}  // namespace belvane
