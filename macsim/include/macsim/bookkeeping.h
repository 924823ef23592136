// What the stand-in's Core Foundation part keeps count of, for in-process C++ tests, whichever
// backend answers the accessibility calls: retains, calls and the exit report. None of these calls
// is counted as a call of the program.
#ifndef MACSIM_BOOKKEEPING_H
#define MACSIM_BOOKKEEPING_H

#include <string>

#include "macsim/macsim.h"

namespace macsim {

// Retains that the program holds on one object (what CFGetRetainCount reports).
long retain_count(CFTypeRef object);
// Retains held on every object that the stand-in handed out or that was retained, constants
// included, minus releases: 0 when the program has released everything it owns.
long outstanding();
// How often a function was called, by "Function" or by "Function:name" for the functions that take
// an attribute or action name ("AXUIElementCopyAttributeValue:AXRole").
long calls(const std::string& key);
// Sum of calls() over every AXUIElement... function, _AXUIElementGetWindow included:
// the calls that reach the target application, one round trip each (a batch read is one).
// AXUIElementGetTypeID, AXUIElementCreateApplication and AXUIElementGetPid are answered on the
// program's side (the reference holds the pid) and are not among them.
long ax_calls();
void reset_calls();
// The exit report's JSON text: {"calls":{...},"outstanding":N}.
std::string report_json();

}  // namespace macsim

#endif  // MACSIM_BOOKKEEPING_H
