// The span of one request, as the layer beneath is told it: there it may bound the request's work,
// and at its end it forgets what it learned during it (on macOS nothing happens).
#ifndef KIV_MAC_NATIVE_REQUEST_SCOPE_H
#define KIV_MAC_NATIVE_REQUEST_SCOPE_H

#include "ax/ax_api.h"

namespace kiv::mac_native {

class RequestScope {
 public:
  RequestScope() { AXRequestBegin(); }
  ~RequestScope() { AXRequestEnd(); }
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;
};

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_REQUEST_SCOPE_H
