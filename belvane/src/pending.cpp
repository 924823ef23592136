#include "pending.h"

#include "events.h"

namespace belvane {

bool IsClosing(Pending& pending) {
  std::lock_guard<std::mutex> lock(pending.mutex);
  return pending.closing;
}

void Complete(Pending& pending, Permission permission) {
  std::lock_guard<std::mutex> lock(pending.mutex);
  if (pending.closing || pending.completed) {
    return;
  }
  pending.completed = true;
  auto* payload = new int32_t(static_cast<int32_t>(permission));
  // Non-blocking: this thread holds the mutex, and with a queue of one and one call per record
  // the queue is never full.
  if (napi_call_threadsafe_function(pending.tsfn, payload, napi_tsfn_nonblocking) != napi_ok) {
    delete payload;
    return;
  }
  // The thread count drops to zero: the runtime runs the queued Resolve, then Finalize.
  napi_release_threadsafe_function(pending.tsfn, napi_tsfn_release);
}

// An event line belongs to a call that can still deliver: once the environment is gone, the call
// writes nothing. The check does not hold the mutex across the write, so that a blocked standard
// error never blocks the environment's teardown.
void CompleteAfterException(Pending& pending, bool request) {
  if (!IsClosing(pending)) {
    WriteExceptionEvent(request);
  }
  Complete(pending, Permission::kUnknown);
}

void CompleteAfterRequestError(Pending& pending, ErrorDomain domain, long long code) {
  if (!IsClosing(pending)) {
    WriteRequestErrorEvent(domain, code);
  }
  Complete(pending, PermissionFromRequestError(domain, code));
}

}  // namespace belvane
