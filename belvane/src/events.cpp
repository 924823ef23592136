/*
 * Formats each event in one fprintf call, newline included; stdio locks the stream for the call,
 * so events from several threads do not mix.
 */
#include "events.h"

#include <cstdio>

namespace belvane {

void WriteExceptionEvent(bool request) {
  std::fprintf(stderr, "{\"event\":\"native-belvane-exception\",\"operation\":\"%s\"}\n",
               request ? "request" : "read");
}

void WriteRequestErrorEvent(ErrorDomain domain, long long code) {
  std::fprintf(stderr,
               "{\"event\":\"native-belvane-error\",\"operation\":\"request\",\"domain\":\"%s\","
               "\"code\":%lld}\n",
               ErrorDomainLabel(domain), code);
}

}  // namespace belvane
