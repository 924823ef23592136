#include "macsim/cf/call.h"

#include <chrono>
#include <thread>

#include "macsim/cf/backend.h"
#include "report.h"

namespace macsim::cf {

std::recursive_mutex& state_lock() {
  static std::recursive_mutex* lock = new std::recursive_mutex();  // outlives static destructors
  return *lock;
}

Call::Call(const char* function) : guard_(state_lock()), function_(function) {
  cf::backend().prepare();
  call_counts()[function] += 1;
}

Backend& Call::backend() const { return cf::backend(); }

void Call::count_name(const std::string& name) {
  call_counts()[std::string(function_) + ":" + name] += 1;
}

void Call::wait_for_target() const { wait_microseconds(cf::backend().call_latency_us()); }

void wait_microseconds(std::uint64_t latency_us) {
  if (latency_us == 0) {
    return;
  }
  // Sleep for most of the wait and spin the rest on the monotonic clock, so that the wait is
  // exact and an overshooting sleep is not counted as the caller's own time.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::microseconds(latency_us);
  constexpr std::chrono::microseconds spin_margin(200);
  if (std::chrono::microseconds(latency_us) > spin_margin) {
    std::this_thread::sleep_until(until - spin_margin);
  }
  while (Clock::now() < until) {
  }
}

std::map<std::string, long>& call_counts() {
  // Never destroyed: the program may call the platform from very late destructors.
  static std::map<std::string, long>* counts = [] {
    arm_exit_report();
    return new std::map<std::string, long>();
  }();
  return *counts;
}

}  // namespace macsim::cf
