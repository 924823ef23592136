// The simulated system's state. Every value is read from the environment when the platform would be
// asked, so that one process can vary it:
//   BELVANE_SIM_BUNDLE_ID            the main bundle's identifier; unset: the bundle has none
//   BELVANE_SIM_STATUS               the authorizationStatus the settings report; default 0
//   BELVANE_SIM_STATUS_AFTER_REQUEST what they report after a request that ended without error;
//                                    default: BELVANE_SIM_STATUS
//   BELVANE_SIM_REQUEST_ERROR        DOMAIN:CODE; the authorization request fails with that error
//   BELVANE_SIM_EXCEPTION            bundle, center, settings or request: that call raises when the
//                                    main-queue task makes it; settings-in-handler: the settings
//                                    read that follows an authorization answer raises
//   BELVANE_SIM_DELAY_MS             the center answers each call after this many milliseconds
//   BELVANE_SIM_MAIN_QUEUE           stalled: tasks posted to the main queue never run
//   BELVANE_SIM_LOG                  a file that receives one line per platform call
// A value that cannot be read ends the process with a message: a test must not pass by accident.
#ifndef BELVANE_SIM_STATE_H
#define BELVANE_SIM_STATE_H

#include <string>

namespace belvane_sim {

// Appends one line for a platform call to BELVANE_SIM_LOG, if set.
void LogCall(const std::string& call);

// The main bundle's identifier; false when it has none.
bool BundleIdentifier(std::string* identifier);

// The authorizationStatus the settings report now.
long long SettingsStatus();

// Records that an authorization request ended without error; the settings report
// BELVANE_SIM_STATUS_AFTER_REQUEST from then on.
void RequestSucceeded();

struct RequestError {
  std::string domain;
  long long code = 0;
};
// The error the authorization request fails with; false when it succeeds.
bool RequestFails(RequestError* error);

// Whether BELVANE_SIM_EXCEPTION names this call.
bool ExceptionAsked(const char* call);

// How long the center takes to answer.
long long DelayMs();

// Whether the main queue runs nothing.
bool MainQueueStalled();

// Whether this thread is the main queue's.
bool OnMainQueue();
void MarkMainQueueThread();

}  // namespace belvane_sim

#endif
