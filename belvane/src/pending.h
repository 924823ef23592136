// The state of one call, shared by the JavaScript thread, the main queue and the notification
// center's threads, and the ways a call ends. Plain C++ over the C Node-API.
#ifndef BELVANE_PENDING_H
#define BELVANE_PENDING_H

#define NAPI_VERSION 8
#include <node_api.h>

#include <memory>
#include <mutex>

#include "mapping.h"

namespace belvane {

struct Pending;

// A holder's reference. The record lives until the last holder drops its reference: the call's
// own, the thread-safe function's context, the clean-up hook's argument, and every callback in
// flight (each copy of a callback holds one of its own).
using PendingRef = std::shared_ptr<Pending>;

struct Pending {
  std::mutex mutex;  // guards every other field
  // Set when the JavaScript environment is torn down; from then on nothing more is delivered and
  // no further platform request is started.
  bool closing = false;
  // Set by the first Complete that gets through; every later one is ignored.
  bool completed = false;
  napi_deferred deferred = nullptr;         // the resolver of the call's promise
  napi_threadsafe_function tsfn = nullptr;  // the channel back to the JavaScript thread
  // The clean-up hook's argument, a separately allocated reference to this record; non-null
  // exactly while the hook is registered.
  PendingRef* hook = nullptr;
};

// Whether the environment has been torn down; read under the mutex, never held across a call
// into the platform.
bool IsClosing(Pending& pending);

// Hands the result to the JavaScript thread; callable from any thread. Only the first call that
// finds the record open and not yet completed queues a result.
void Complete(Pending& pending, Permission permission);

// A platform exception ended the call: the exception event line, then "unknown".
void CompleteAfterException(Pending& pending, bool request);

// The authorization request reported an error: the error event line, then its result.
void CompleteAfterRequestError(Pending& pending, ErrorDomain domain, long long code);

}  // namespace belvane

#endif
