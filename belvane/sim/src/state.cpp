/*
 * Turns environment variables into the simulated system's answers. The variables are looked up
 * anew at every question; an unset one gives a default, and an unreadable one goes to Unreadable,
 * which prints it and aborts. Two things are remembered outside the environment: a process-wide
 * flag, set by RequestSucceeded, that makes SettingsStatus consult a second variable, and a
 * per-thread mark that MarkMainQueueThread sets for OnMainQueue.
 */
#include "state.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace belvane_sim {
namespace {

// Atomic so that one thread may set it while another reads the status. Nothing here sets it back
// to false.
std::atomic<bool> request_succeeded{false};
thread_local bool on_main_queue = false;

[[noreturn]] void Unreadable(const char* name, const char* value, const char* expected) {
  std::fprintf(stderr, "belvane stand-in: %s=\"%s\" is not %s\n", name, value, expected);
  std::abort();
}

// A signed 64-bit decimal, the whole text.
bool ParseInteger(const char* text, long long* value) {
  // strtoll would leave `end` on the terminator of an empty text and so pass it as 0.
  if (*text == '\0') {
    return false;
  }
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would look
  // like a failure.
  errno = 0;
  *value = std::strtoll(text, &end, 10);
  return errno == 0 && *end == '\0';
}

long long IntegerVariable(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) {
    return fallback;
  }
  long long value = 0;
  if (!ParseInteger(text, &value)) {
    Unreadable(name, text, "a signed 64-bit integer");
  }
  return value;
}

}  // namespace

void LogCall(const std::string& call) {
  const char* path = std::getenv("BELVANE_SIM_LOG");
  if (path == nullptr) {
    return;
  }
  // Opened for each line, so the path may change between calls; O_APPEND places each write at the
  // file's current end.
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    Unreadable("BELVANE_SIM_LOG", path, "a file that can be appended to");
  }
  std::string line = call + "\n";
  // One write per line: lines from several threads never interleave.
  ssize_t written = write(fd, line.data(), line.size());
  close(fd);
  if (written != static_cast<ssize_t>(line.size())) {
    Unreadable("BELVANE_SIM_LOG", path, "a file that can be appended to");
  }
}

bool BundleIdentifier(std::string* identifier) {
  const char* text = std::getenv("BELVANE_SIM_BUNDLE_ID");
  if (text == nullptr) {
    return false;
  }
  *identifier = text;
  return true;
}

long long SettingsStatus() {
  long long status = IntegerVariable("BELVANE_SIM_STATUS", 0);
  if (request_succeeded.load()) {
    // The first status is the fallback, so with the second variable unset a successful request
    // changes nothing.
    status = IntegerVariable("BELVANE_SIM_STATUS_AFTER_REQUEST", status);
  }
  return status;
}

void RequestSucceeded() { request_succeeded.store(true); }

bool RequestFails(RequestError* error) {
  const char* text = std::getenv("BELVANE_SIM_REQUEST_ERROR");
  if (text == nullptr) {
    return false;
  }
  // The code follows the last colon, so a domain may contain colons of its own.
  const char* colon = std::strrchr(text, ':');
  if (colon == nullptr || colon == text || !ParseInteger(colon + 1, &error->code)) {
    Unreadable("BELVANE_SIM_REQUEST_ERROR", text, "DOMAIN:CODE with a signed 64-bit code");
  }
  // The range stops before the colon: "a:b:7" gives domain "a:b" and code 7.
  error->domain.assign(text, colon);
  return true;
}

bool ExceptionAsked(const char* call) {
  const char* text = std::getenv("BELVANE_SIM_EXCEPTION");
  if (text == nullptr) {
    return false;
  }
  static const char* const kCalls[] = {"bundle", "center", "settings", "request",
                                       "settings-in-handler"};
  bool known = false;
  for (const char* known_call : kCalls) {
    known = known || std::strcmp(text, known_call) == 0;
  }
  // Checked before the comparison, so a misspelt name aborts at the first question instead of
  // never matching.
  if (!known) {
    Unreadable("BELVANE_SIM_EXCEPTION", text,
               "bundle, center, settings, request or settings-in-handler");
  }
  return std::strcmp(text, call) == 0;
}

long long DelayMs() {
  long long delay = IntegerVariable("BELVANE_SIM_DELAY_MS", 0);
  if (delay < 0) {
    Unreadable("BELVANE_SIM_DELAY_MS", std::getenv("BELVANE_SIM_DELAY_MS"), "0 or more");
  }
  return delay;
}

bool MainQueueStalled() {
  const char* text = std::getenv("BELVANE_SIM_MAIN_QUEUE");
  // Here an empty value counts as unset.
  if (text == nullptr || *text == '\0') {
    return false;
  }
  if (std::strcmp(text, "stalled") != 0) {
    Unreadable("BELVANE_SIM_MAIN_QUEUE", text, "stalled");
  }
  return true;
}

bool OnMainQueue() { return on_main_queue; }

void MarkMainQueueThread() { on_main_queue = true; }

}  // namespace belvane_sim
