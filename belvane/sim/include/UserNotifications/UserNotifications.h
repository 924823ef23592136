// The stand-in's UserNotifications: the part of the framework's interface that belvane uses, with
// the framework's names, types and values, declared for this project from the framework's
// documented interface.
#ifndef BELVANE_SIM_USER_NOTIFICATIONS_H
#define BELVANE_SIM_USER_NOTIFICATIONS_H

#import <Foundation/Foundation.h>

// The underlying type is fixed to NSInteger, so a variable of this type can also hold a number
// outside the list. The simulated status defaults to 0, which reads as NotDetermined.
typedef NS_ENUM(NSInteger, UNAuthorizationStatus) {
  UNAuthorizationStatusNotDetermined = 0,
  UNAuthorizationStatusDenied = 1,
  UNAuthorizationStatusAuthorized = 2,
  UNAuthorizationStatusProvisional = 3,
  UNAuthorizationStatusEphemeral = 4,
};

// Single bits, to be combined with |: badge, sound and alert together are 1 | 2 | 4 = 7.
typedef NS_OPTIONS(NSUInteger, UNAuthorizationOptions) {
  UNAuthorizationOptionBadge = (1 << 0),
  UNAuthorizationOptionSound = (1 << 1),
  UNAuthorizationOptionAlert = (1 << 2),
  UNAuthorizationOptionCarPlay = (1 << 3),
  UNAuthorizationOptionCriticalAlert = (1 << 4),
  UNAuthorizationOptionProvidesAppNotificationSettings = (1 << 5),
  UNAuthorizationOptionProvisional = (1 << 6),
};

// Only declared here; exactly one source file has to define it.
extern NSString* const UNErrorDomain;

// A code has meaning only together with its domain: 1 stands for this error under UNErrorDomain,
// and may mean anything under another.
typedef NS_ENUM(NSInteger, UNErrorCode) {
  UNErrorCodeNotificationsNotAllowed = 1,
};

@interface UNNotificationSettings : NSObject
@property(readonly) UNAuthorizationStatus authorizationStatus;
@end

@interface UNUserNotificationCenter : NSObject
+ (UNUserNotificationCenter*)currentNotificationCenter;
- (void)requestAuthorizationWithOptions:(UNAuthorizationOptions)options
                      completionHandler:(void (^)(BOOL granted, NSError* error))completionHandler;
- (void)getNotificationSettingsWithCompletionHandler:
    (void (^)(UNNotificationSettings* settings))completionHandler;
@end

#endif
