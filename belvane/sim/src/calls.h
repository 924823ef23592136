// What every simulated platform call and every stand-in thread shares (Objective-C++).
#ifndef BELVANE_SIM_CALLS_H
#define BELVANE_SIM_CALLS_H

#import <Foundation/Foundation.h>

#include <chrono>

namespace belvane_sim {

// Raises the stand-in's exception for `call`. The authorization request raises an instance of a
// subclass of NSException, the other calls an NSException itself, as platform code does either.
[[noreturn]] void Raise(const char* call);

// Copies `block` and runs the copy on `queue`'s thread after `delay`, inside an autorelease pool as
// the platform's queues do, then releases the copy.
class WorkQueue;
void PostBlock(WorkQueue& queue, void (^block)(void), std::chrono::milliseconds delay);

// Whether the main queue has no task waiting or running (a stalled queue's tasks never run).
bool MainQueueIdle();

// Registers a thread the stand-in started with GNUstep, which expects to know every thread that
// uses Objective-C objects.
void StartThread();

}  // namespace belvane_sim

#endif
