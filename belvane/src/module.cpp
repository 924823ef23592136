// The module's exports and the JavaScript thread's side of a call: Start, Resolve, Finalize and
// Closing.
#include <cstdint>
#include <memory>

#include "keep_loaded.h"
#include "mapping.h"
#include "pending.h"
#include "platform.h"

namespace belvane {
namespace {

void Closing(void* arg);

// Creates the result string and settles the promise with it; false when the string cannot be made.
bool ResolveWith(napi_env env, napi_deferred deferred, int32_t permission) {
  napi_value result;
  if (napi_create_string_utf8(env, PermissionString(permission), NAPI_AUTO_LENGTH, &result) !=
      napi_ok) {
    return false;
  }
  return napi_resolve_deferred(env, deferred, result) == napi_ok;
}

// The thread-safe function's call into JavaScript; `context` is the context reference, `data` the
// result payload. Without an environment the function is being torn down with the call queued.
void Resolve(napi_env env, napi_value /*js_callback*/, void* context, void* data) {
  std::unique_ptr<int32_t> payload(static_cast<int32_t*>(data));
  if (env == nullptr) {
    return;
  }
  PendingRef pending = *static_cast<PendingRef*>(context);
  std::lock_guard<std::mutex> lock(pending->mutex);
  if (pending->closing) {
    return;
  }
  ResolveWith(env, pending->deferred, *payload);
  // A hook that cannot be removed stays registered and runs at teardown.
  if (pending->hook != nullptr &&
      napi_remove_env_cleanup_hook(env, Closing, pending->hook) == napi_ok) {
    delete pending->hook;
    pending->hook = nullptr;
  }
}

// The thread-safe function's finalizer: drops the context reference.
void Finalize(napi_env /*env*/, void* finalize_data, void* /*hint*/) {
  delete static_cast<PendingRef*>(finalize_data);
}

// The environment clean-up hook: from now on the call delivers nothing.
void Closing(void* arg) {
  auto* hook = static_cast<PendingRef*>(arg);
  PendingRef pending = *hook;
  {
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->closing = true;
    pending->hook = nullptr;
  }
  delete hook;
}

napi_value Start(napi_env env, napi_callback_info info, bool request) {
  size_t argc = 1;
  napi_value argv[1];
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok || argc > 0) {
    napi_throw_type_error(env, "native_belvane_request_rejected", "no arguments allowed");
    return nullptr;
  }

  PendingRef pending = std::make_shared<Pending>();
  napi_value promise;
  if (napi_create_promise(env, &pending->deferred, &promise) != napi_ok) {
    return nullptr;
  }

  // Without its resource name the thread-safe function cannot be created: the same course as a
  // failed creation.
  napi_value resource_name;
  if (napi_create_string_utf8(env, "kiv-belvane", NAPI_AUTO_LENGTH, &resource_name) != napi_ok) {
    ResolveWith(env, pending->deferred, static_cast<int32_t>(Permission::kUnknown));
    return promise;
  }
  auto* context = new PendingRef(pending);
  if (napi_create_threadsafe_function(env, nullptr, nullptr, resource_name, 1, 1, context, Finalize,
                                      context, Resolve, &pending->tsfn) != napi_ok) {
    delete context;
    ResolveWith(env, pending->deferred, static_cast<int32_t>(Permission::kUnknown));
    return promise;
  }

  {
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->hook = new PendingRef(pending);
    if (napi_add_env_cleanup_hook(env, Closing, pending->hook) != napi_ok) {
      delete pending->hook;
      pending->hook = nullptr;
    }
  }
  if (pending->hook == nullptr) {
    // Resolves "unknown" on a later turn of the event loop.
    Complete(*pending, Permission::kUnknown);
    return promise;
  }

  // An outstanding call does not keep the host's event loop alive.
  napi_unref_threadsafe_function(env, pending->tsfn);
  PostMainQueueTask(pending, request);
  return promise;
}

napi_value Read(napi_env env, napi_callback_info info) { return Start(env, info, false); }

napi_value RequestAuthorization(napi_env env, napi_callback_info info) {
  return Start(env, info, true);
}

}  // namespace
}  // namespace belvane

extern "C" {

NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  belvane::KeepLoaded();
  const napi_property_descriptor properties[] = {
      {"getPermission", nullptr, belvane::Read, nullptr, nullptr, nullptr, napi_default_method,
       nullptr},
      {"requestPermission", nullptr, belvane::RequestAuthorization, nullptr, nullptr, nullptr,
       napi_default_method, nullptr},
  };
  napi_define_properties(env, exports, 2, properties);
  return exports;
}

NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1(void) { return NAPI_VERSION; }

}  // extern "C"
