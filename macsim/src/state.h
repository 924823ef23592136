// The one simulated system of the process: its desktop, trust, idle time, call latency and call
// counts, loaded lazily at the first platform call from MACSIM_DESKTOP or the built-in sample.
#ifndef MACSIM_SRC_STATE_H
#define MACSIM_SRC_STATE_H

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "desktop.h"

namespace macsim::detail {

struct State {
  Desktop desktop;
  bool trusted = true;
  bool has_idle_seconds = false;
  double idle_seconds = 0.0;
  std::uint64_t call_latency_us = 0;
  std::map<std::string, long> calls;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  bool loaded = false;

  // Makes `desktop` the simulated system, with its trust, idle time and latency.
  void install(Desktop desktop);
};

// One entry point's call: holds the lock, loads the state and counts the call by function name.
class Call {
 public:
  explicit Call(const char* function);
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  State& state() const { return state_; }
  // The function's name, for fault messages.
  const char* function() const { return function_; }
  // Counts "function:name" too.
  void count_name(const std::string& name);
  // Waits the configured latency, as a round trip to the target application would.
  void wait_for_target() const;

 private:
  std::lock_guard<std::recursive_mutex> guard_;
  State& state_;
  const char* function_;
};

// The process's lock over everything the stand-in keeps.
std::recursive_mutex& state_lock();

// The state, loaded on first use. A desktop file that cannot be read or does not fit ends the
// process with status 70 after "macsim: <file>: <what is wrong>" on standard error.
State& state();

// The state without loading a desktop (for load_desktop, which brings its own).
State& state_unloaded();

// The state if it exists, without loading anything (for the exit report).
State* state_if_created();

// The built-in sample desktop, as JSON text in the desktop file's format.
extern const char* const sample_desktop_json;

}  // namespace macsim::detail

#endif  // MACSIM_SRC_STATE_H
