// The main bundle's identifier, from BELVANE_SIM_BUNDLE_ID: GNUstep's own NSBundle, whose
// bundleIdentifier answers for the main bundle as the environment says. Other bundles keep
// GNUstep's answer.
#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <string>

#include "calls.h"
#include "state.h"

// LeakSanitizer's interface; null unless the process runs under it (a build with AddressSanitizer).
extern "C" void __lsan_disable(void) __attribute__((weak));
extern "C" void __lsan_enable(void) __attribute__((weak));

namespace {

IMP gnustep_bundle_identifier = nullptr;

id SimulatedBundleIdentifier(id self, SEL selector) {
  if (self != [NSBundle mainBundle]) {
    return gnustep_bundle_identifier(self, selector);
  }
  belvane_sim::LogCall("bundle");
  if (belvane_sim::OnMainQueue() && belvane_sim::ExceptionAsked("bundle")) {
    belvane_sim::Raise("bundle");
  }
  std::string identifier;
  if (!belvane_sim::BundleIdentifier(&identifier)) {
    return nil;
  }
  return [NSString stringWithUTF8String:identifier.c_str()];
}

}  // namespace

@interface NSBundle (BelvaneSimulatedIdentifier)
@end

@implementation NSBundle (BelvaneSimulatedIdentifier)
+ (void)load {
  // GNUstep asks the main bundle for its identifier while it makes the bundle; that is not one of
  // the module's calls, so the bundle is made before the answer is replaced. This first use of
  // Foundation sets GNUstep up, which keeps what it makes for the life of the process where the
  // leak check cannot see it: the leak check ignores what is allocated here, and only here.
  if (__lsan_disable != nullptr) {
    __lsan_disable();
  }
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  [NSBundle mainBundle];
  [pool drain];
  if (__lsan_enable != nullptr) {
    __lsan_enable();
  }
  Method method = class_getInstanceMethod([NSBundle class], @selector(bundleIdentifier));
  gnustep_bundle_identifier =
      method_setImplementation(method, reinterpret_cast<IMP>(SimulatedBundleIdentifier));
}
@end
