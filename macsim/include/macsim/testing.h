// In-process control of the simulated desktop, for C++ tests; with the stand-in's bookkeeping
// (retains, calls, the exit report) from <macsim/bookkeeping.h>.
//
// The desktop is one per process. It is loaded lazily, at the first platform call, from
// MACSIM_DESKTOP or the built-in sample; load_desktop() replaces it at any time. Values, elements
// and effects are given as JSON text in the desktop file's own format (macsim/README.md).
#ifndef MACSIM_TESTING_H
#define MACSIM_TESTING_H

#include <cstdint>
#include <string>

#include "macsim/bookkeeping.h"
#include "macsim/macsim.h"

namespace macsim {

// Replaces the whole desktop with the one described by `desktop_json` (the desktop file's format).
// Gives false and a message in `error` when the text does not fit the format; the old desktop then
// stays. Call counts are reset; the retain bookkeeping of objects already handed out is kept.
bool load_desktop(const std::string& desktop_json, std::string* error);

// The same, but a text that does not fit fails the test process with a message (for fixtures).
void load_desktop_or_die(const std::string& desktop_json);

// What AXIsProcessTrusted answers from now on.
void set_trusted(bool trusted);
// What CGEventSourceSecondsSinceLastEventType answers from now on (any double, NaN included).
void set_idle_seconds(double seconds);
// Microseconds every AXUIElement call waits before it answers.
void set_call_latency_us(std::uint64_t microseconds);

// Changes of the desktop between calls; the same as the desktop file's effects. `element_id` names
// an element by its "id". Each gives false when the id is unknown or the JSON does not fit.
bool set_attribute(const std::string& element_id, const std::string& attribute,
                   const std::string& value_json);
bool remove_attribute(const std::string& element_id, const std::string& attribute);
bool vanish(const std::string& element_id);
bool append_child(const std::string& parent_id, const std::string& element_json);
// Applies one EFFECT object of the desktop file's format.
bool apply_effect(const std::string& effect_json);

// A new reference (+1, released by the caller) to the element with that id, or NULL.
AXUIElementRef copy_element(const std::string& element_id);
// The "id" of the element that `element` refers to, or "" when it has none or is no element.
std::string element_id(AXUIElementRef element);
// The current value of an attribute as JSON text in the desktop format, or "" when absent.
std::string attribute_json(const std::string& element_id, const std::string& attribute);

}  // namespace macsim

#endif  // MACSIM_TESTING_H
