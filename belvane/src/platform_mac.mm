// The platform part: Foundation, UserNotifications and the main dispatch queue. Written for manual
// retain and release (no ARC), the same on macOS and over the stand-in. What the answers mean, and
// the record's life cycle, live in the shared C++ files.
#import <Foundation/Foundation.h>
#import <UserNotifications/UserNotifications.h>
#include <dispatch/dispatch.h>

#include "mapping.h"
#include "pending.h"
#include "platform.h"

namespace belvane {
namespace {

// Holds one retain on an Objective-C object and releases it once. A copy retains again, so a block
// that captures a holder owns a retain of its own in every copy of the block.
template <typename T>
class Retained {
 public:
  static Retained Retain(T* object) { return Retained([object retain]); }
  Retained(const Retained& other) : object_([other.object_ retain]) {}
  Retained& operator=(const Retained&) = delete;
  ~Retained() { [object_ release]; }
  T* get() const { return object_; }

 private:
  explicit Retained(T* retained) : object_(retained) {}
  T* object_;
};

ErrorDomain DomainOf(NSError* error) {
  NSString* domain = [error domain];
  if ([domain isEqualToString:UNErrorDomain]) {
    return ErrorDomain::kUserNotifications;
  }
  if ([domain isEqualToString:NSCocoaErrorDomain]) {
    return ErrorDomain::kCocoa;
  }
  return ErrorDomain::kOther;
}

// Asks the center for its settings; the handler holds its own reference to the record.
void ReadSettings(PendingRef pending, UNUserNotificationCenter* center) {
  if (IsClosing(*pending)) {
    return;
  }
  [center getNotificationSettingsWithCompletionHandler:^(UNNotificationSettings* settings) {
    Complete(*pending,
             PermissionFromStatus(static_cast<long long>([settings authorizationStatus])));
  }];
}

// Asks the center for authorization; once it answers without error, reads the settings. The
// authorization handler holds the center, retained, and a reference to the record. The result is
// always read back from the settings, never taken from the success flag.
void RequestAuthorizationThenReadSettings(PendingRef pending, UNUserNotificationCenter* center) {
  Retained<UNUserNotificationCenter> held = Retained<UNUserNotificationCenter>::Retain(center);
  [center requestAuthorizationWithOptions:kAuthorizationOptions
                        completionHandler:^(BOOL /*granted*/, NSError* error) {
                          if (error != nil) {
                            CompleteAfterRequestError(*pending, DomainOf(error),
                                                      static_cast<long long>([error code]));
                            return;
                          }
                          // This runs on a thread of the center's: an exception must not end
                          // the host here either.
                          @try {
                            ReadSettings(pending, held.get());
                          } @catch (NSException* exception) {
                            CompleteAfterException(*pending, true);
                          }
                        }];
}

void MainQueueTask(const PendingRef& pending, bool request) {
  if (IsClosing(*pending)) {
    return;
  }
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  @try {
    NSString* identifier = [[NSBundle mainBundle] bundleIdentifier];
    if (identifier == nil || ![identifier hasPrefix:@BELVANE_BUNDLE_IDENTIFIER_PREFIX]) {
      Complete(*pending, Permission::kUnknown);
    } else {
      UNUserNotificationCenter* center = [UNUserNotificationCenter currentNotificationCenter];
      if (request) {
        RequestAuthorizationThenReadSettings(pending, center);
      } else {
        ReadSettings(pending, center);
      }
    }
  } @catch (NSException* exception) {
    CompleteAfterException(*pending, request);
  }
  [pool drain];
}

}  // namespace

void PostMainQueueTask(PendingRef pending, bool request) {
  dispatch_async(dispatch_get_main_queue(), ^{
    MainQueueTask(pending, request);
  });
}

}  // namespace belvane
