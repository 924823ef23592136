// The wall-clock time of the user's most recent input event.
#ifndef KIV_MAC_NATIVE_HUMAN_INPUT_H
#define KIV_MAC_NATIVE_HUMAN_INPUT_H

#include <cstdint>
#include <optional>

#include "mac_wire/json_value.h"

namespace kiv::mac_native {

// A wall-clock reading: seconds since the Unix epoch (negative before it) and nanoseconds within
// that second (0 to 999 999 999), as clock_gettime gives them.
struct ClockReading {
  std::int64_t seconds;
  std::int64_t nanoseconds;
};

// Milliseconds since the epoch of the last input event, from a clock reading and the seconds
// since that event; none when no trustworthy value exists.
std::optional<double> last_input_ms(ClockReading now, double idle_seconds);

// {"last_input_ms": number or null}, from the real clock and the platform's idle time. The clock
// is read first; before the epoch the idle time is not asked for.
mac_wire::JsonValue read_human_input();

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_HUMAN_INPUT_H
