// What the shared code asks of the platform part (one Objective-C++ file).
#ifndef BELVANE_PLATFORM_H
#define BELVANE_PLATFORM_H

#include "pending.h"

namespace belvane {

// Posts the call's work to the main dispatch queue; the task holds its own reference. `request`:
// ask for authorization first, else only read the notification settings.
void PostMainQueueTask(PendingRef pending, bool request);

}  // namespace belvane

#endif
