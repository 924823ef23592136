/*
 * Subtracts the idle time from the wall clock to date the last input. The arithmetic and its range
 * checks stand apart from the system calls, so they can be tested with chosen readings.
 */
#include "mac_native/human_input.h"

#include <time.h>

#include <cmath>

#include "ax/ax_api.h"

namespace kiv::mac_native {

std::optional<double> last_input_ms(ClockReading now, double idle_seconds) {
  if (now.seconds < 0) return std::nullopt;
  const double now_ms =
      (static_cast<double>(now.seconds) + static_cast<double>(now.nanoseconds) / 1000000000.0) *
      1000.0;
  // With 1.5 s on the clock and 0.25 s idle this is 1500 - 250 = 1250. The checks below reject a
  // result spoiled by NaN or overflow.
  const double last_ms = now_ms - idle_seconds * 1000.0;
  if (!std::isfinite(now_ms) || !(now_ms > 0.0)) return std::nullopt;
  if (!std::isfinite(idle_seconds) || idle_seconds < 0.0) return std::nullopt;
  // A difference of exactly zero passes, as its sign bit is clear.
  if (!std::isfinite(last_ms) || std::signbit(last_ms)) return std::nullopt;
  return last_ms;
}

mac_wire::JsonValue read_human_input() {
  timespec clock{};
  std::optional<double> last;
  if (clock_gettime(CLOCK_REALTIME, &clock) == 0 && clock.tv_sec >= 0) {
    const double idle = CGEventSourceSecondsSinceLastEventType(kCGEventSourceStateHIDSystemState,
                                                               kCGAnyInputEventType);
    last = last_input_ms(ClockReading{static_cast<std::int64_t>(clock.tv_sec),
                                      static_cast<std::int64_t>(clock.tv_nsec)},
                         idle);
  }
  mac_wire::JsonValue result = mac_wire::JsonValue::object();
  result.add_member("last_input_ms",
                    last ? mac_wire::JsonValue::number(*last) : mac_wire::JsonValue::null());
  return result;
}

}  // namespace kiv::mac_native
