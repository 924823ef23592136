// The two event lines, written to standard error: one line of compact JSON each. The inserted words
// are fixed words and need no escaping.
#ifndef BELVANE_EVENTS_H
#define BELVANE_EVENTS_H

#include "mapping.h"

namespace belvane {

// {"event":"native-belvane-exception","operation":"request"} (or "read" for a settings read).
void WriteExceptionEvent(bool request);

// {"event":"native-belvane-error","operation":"request","domain":"<label>","code":<code>}
void WriteRequestErrorEvent(ErrorDomain domain, long long code);

}  // namespace belvane

#endif
