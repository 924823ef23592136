// The notification center: it answers on threads of its own, after BELVANE_SIM_DELAY_MS, with the
// settings and request outcomes the environment describes.
#import <UserNotifications/UserNotifications.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calls.h"
#include "state.h"
#include "work_queue.h"

NSString* const UNErrorDomain = @"UNErrorDomain";

namespace {

// The settings and errors the center has handed out and that are not freed yet.
std::atomic<long> live_answers{0};

}  // namespace

@implementation UNNotificationSettings
- (UNAuthorizationStatus)authorizationStatus {
  return UNAuthorizationStatusNotDetermined;
}
@end

// The settings the center hands out. A subclass holds the status, since GCC's Objective-C runtime
// has no instance variables outside a class's interface.
@interface BelvaneSimSettings : UNNotificationSettings {
  UNAuthorizationStatus status_;
}
- (instancetype)initWithStatus:(UNAuthorizationStatus)status;
@end

@implementation BelvaneSimSettings
- (instancetype)initWithStatus:(UNAuthorizationStatus)status {
  if ((self = [super init])) {
    status_ = status;
    ++live_answers;
  }
  return self;
}
- (void)dealloc {
  --live_answers;
  [super dealloc];
}
- (UNAuthorizationStatus)authorizationStatus {
  return status_;
}
@end

// The error a failed request reports. GNUstep's NSError keeps its code in an int, Apple's in an
// NSInteger; the subclass keeps the whole 64-bit code, as the platform does.
@interface BelvaneSimError : NSError {
  NSInteger code_;
}
- (instancetype)initWithDomain:(NSString*)domain fullCode:(NSInteger)code;
@end

@implementation BelvaneSimError
- (instancetype)initWithDomain:(NSString*)domain fullCode:(NSInteger)code {
  if ((self = [super initWithDomain:domain code:code userInfo:nil])) {
    code_ = code;
    ++live_answers;
  }
  return self;
}
- (void)dealloc {
  --live_answers;
  [super dealloc];
}
- (NSInteger)code {
  return code_;
}
@end

namespace {

// The center's threads: several, so that answers come back concurrently and out of order.
belvane_sim::WorkQueue& CenterThreads() {
  static belvane_sim::WorkQueue* const threads =
      new belvane_sim::WorkQueue(4, belvane_sim::StartThread);
  return *threads;
}

std::chrono::milliseconds AnswerDelay() {
  return std::chrono::milliseconds(belvane_sim::DelayMs());
}

UNUserNotificationCenter* the_center = nil;

// What a caller takes must be given back: every retain on the center released, every settings or
// error object freed once its handler is done. Judged when the process ends with nothing in flight
// (a call in flight holds what it holds); a missing release ends the process with a message.
void CheckBalanceAtExit() {
  if (!belvane_sim::MainQueueIdle() || !CenterThreads().Idle()) {
    return;
  }
  long extra_retains = static_cast<long>([the_center retainCount]) - 1;
  long live = live_answers.load();
  if (extra_retains != 0 || live != 0) {
    std::fprintf(stderr,
                 "belvane stand-in: at exit, with no call in flight, the notification center holds "
                 "%ld retain(s) beyond its own and %ld settings or error object(s) it handed out "
                 "are alive: a release is missing\n",
                 extra_retains, live);
    std::abort();
  }
}

UNUserNotificationCenter* MakeCenter() {
  the_center = [[UNUserNotificationCenter alloc] init];
  std::atexit(CheckBalanceAtExit);
  return the_center;
}

}  // namespace

@implementation UNUserNotificationCenter

+ (UNUserNotificationCenter*)currentNotificationCenter {
  belvane_sim::LogCall("center");
  if (belvane_sim::OnMainQueue() && belvane_sim::ExceptionAsked("center")) {
    belvane_sim::Raise("center");
  }
  // The platform raises here in a process whose main bundle has no identifier.
  std::string identifier;
  if (!belvane_sim::BundleIdentifier(&identifier)) {
    [NSException raise:NSInternalInconsistencyException
                format:@"the main bundle has no identifier"];
  }
  static UNUserNotificationCenter* const center = MakeCenter();
  return center;
}

- (void)requestAuthorizationWithOptions:(UNAuthorizationOptions)options
                      completionHandler:(void (^)(BOOL granted, NSError* error))completionHandler {
  belvane_sim::LogCall("request " + std::to_string(static_cast<unsigned long>(options)));
  if (belvane_sim::OnMainQueue() && belvane_sim::ExceptionAsked("request")) {
    belvane_sim::Raise("request");
  }
  belvane_sim::RequestError failure;
  bool fails = belvane_sim::RequestFails(&failure);
  // A domain string of its own, equal to the constant but not the same object.
  NSString* domain = fails ? [[NSString alloc] initWithUTF8String:failure.domain.c_str()] : nil;
  long long code = failure.code;
  belvane_sim::PostBlock(
      CenterThreads(),
      ^{
        if (fails) {
          NSError* error = [[BelvaneSimError alloc] initWithDomain:domain fullCode:code];
          completionHandler(NO, error);
          [error release];
          [domain release];
          return;
        }
        belvane_sim::RequestSucceeded();
        long long status = belvane_sim::SettingsStatus();
        completionHandler(
            status == UNAuthorizationStatusAuthorized || status == UNAuthorizationStatusProvisional,
            nil);
      },
      AnswerDelay());
}

- (void)getNotificationSettingsWithCompletionHandler:
    (void (^)(UNNotificationSettings* settings))completionHandler {
  belvane_sim::LogCall("settings");
  if (belvane_sim::OnMainQueue() ? belvane_sim::ExceptionAsked("settings")
                                 : belvane_sim::ExceptionAsked("settings-in-handler")) {
    belvane_sim::Raise("settings");
  }
  long long status = belvane_sim::SettingsStatus();
  belvane_sim::PostBlock(
      CenterThreads(),
      ^{
        UNNotificationSettings* settings = [[[BelvaneSimSettings alloc]
            initWithStatus:static_cast<UNAuthorizationStatus>(status)] autorelease];
        completionHandler(settings);
      },
      AnswerDelay());
}

@end
