// Counts a program's accessibility calls, for scripts/macos/compare-read-paths.sh (macOS only).
// Loaded with DYLD_INSERT_LIBRARIES, it stands between the program and ApplicationServices
// (dyld's interposing: the program's calls come here, this library's own go to the framework),
// and as the program exits writes one line to the file that AX_CALL_COUNTER_OUT names:
//   round_trips N pid_calls P first_to_last_ms T
// N counts the calls that ask the target application (AXUIElementGetPid reads the pid the
// reference holds, and is counted apart); T is the time from the start of the first to the end
// of the last of them. The program itself reads no environment: only this library does.
#include <ApplicationServices/ApplicationServices.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

AXError _AXUIElementGetWindow(AXUIElementRef element, CGWindowID* identifier);

static long round_trips = 0;
static long pid_calls = 0;
static uint64_t first_ns = 0;
static uint64_t last_ns = 0;

static uint64_t now_ns(void) { return clock_gettime_nsec_np(CLOCK_UPTIME_RAW); }

static void started(void) {
  if (first_ns == 0) first_ns = now_ns();
}

static AXError ended(AXError code) {
  last_ns = now_ns();
  round_trips += 1;
  return code;
}

static AXError counted_copy_attribute(AXUIElementRef element, CFStringRef attribute,
                                      CFTypeRef* value) {
  started();
  return ended(AXUIElementCopyAttributeValue(element, attribute, value));
}

static AXError counted_copy_multiple(AXUIElementRef element, CFArrayRef attributes,
                                     AXCopyMultipleAttributeOptions options, CFArrayRef* values) {
  started();
  return ended(AXUIElementCopyMultipleAttributeValues(element, attributes, options, values));
}

static AXError counted_action_names(AXUIElementRef element, CFArrayRef* names) {
  started();
  return ended(AXUIElementCopyActionNames(element, names));
}

static AXError counted_settable(AXUIElementRef element, CFStringRef attribute, Boolean* settable) {
  started();
  return ended(AXUIElementIsAttributeSettable(element, attribute, settable));
}

static AXError counted_window(AXUIElementRef element, CGWindowID* identifier) {
  started();
  return ended(_AXUIElementGetWindow(element, identifier));
}

static AXError counted_pid(AXUIElementRef element, pid_t* pid) {
  pid_calls += 1;
  return AXUIElementGetPid(element, pid);
}

// dyld's interposing table: pairs of (replacement, replaced).
struct interposed {
  const void* replacement;
  const void* replaced;
};

__attribute__((used, section("__DATA,__interpose"))) static const struct interposed table[] = {
    {(const void*)counted_copy_attribute, (const void*)AXUIElementCopyAttributeValue},
    {(const void*)counted_copy_multiple, (const void*)AXUIElementCopyMultipleAttributeValues},
    {(const void*)counted_action_names, (const void*)AXUIElementCopyActionNames},
    {(const void*)counted_settable, (const void*)AXUIElementIsAttributeSettable},
    {(const void*)counted_window, (const void*)_AXUIElementGetWindow},
    {(const void*)counted_pid, (const void*)AXUIElementGetPid},
};

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("AX_CALL_COUNTER_OUT");
  if (path == NULL) return;
  FILE* out = fopen(path, "w");
  if (out == NULL) return;
  const double ms = first_ns == 0 ? 0.0 : (double)(last_ns - first_ns) / 1e6;
  fprintf(out, "round_trips %ld pid_calls %ld first_to_last_ms %.1f\n", round_trips, pid_calls, ms);
  fclose(out);
}
