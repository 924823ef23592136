#include "state.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "desktop_format.h"
#include "report.h"

namespace macsim::detail {

namespace {

State* created_state = nullptr;

[[noreturn]] void system_failure(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "macsim: %s: %s\n", file.c_str(), what.c_str());
  std::fflush(stderr);
  std::exit(70);
}

void load_from_environment(State* state) {
  const char* file = std::getenv("MACSIM_DESKTOP");
  std::string text;
  std::string name;
  if (file == nullptr) {
    name = "built-in sample desktop";
    text = sample_desktop_json;
  } else {
    name = file;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      system_failure(name, "cannot be read");
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) {
      system_failure(name, "cannot be read");
    }
    text = contents.str();
  }
  Desktop desktop;
  std::string error;
  if (!parse_desktop(text, &desktop, &error)) {
    system_failure(name, error);
  }
  state->install(std::move(desktop));
}

}  // namespace

void State::install(Desktop replacement) {
  desktop.retire();
  desktop = std::move(replacement);
  trusted = desktop.trusted;
  has_idle_seconds = desktop.has_idle_seconds;
  idle_seconds = desktop.idle_seconds;
  call_latency_us = desktop.call_latency_us;
  calls.clear();
  loaded = true;
}

std::recursive_mutex& state_lock() {
  static std::recursive_mutex* lock = new std::recursive_mutex();  // outlives static destructors
  return *lock;
}

State& state_unloaded() {
  if (created_state == nullptr) {
    created_state = new State();  // never destroyed: the program may release objects very late
    arm_exit_report();
  }
  return *created_state;
}

State& state() {
  state_unloaded();
  if (!created_state->loaded) {
    load_from_environment(created_state);
  }
  return *created_state;
}

Call::Call(const char* function)
    : guard_(state_lock()), state_(detail::state()), function_(function) {
  state_.calls[function] += 1;
}

void Call::count_name(const std::string& name) {
  state_.calls[std::string(function_) + ":" + name] += 1;
}

void Call::wait_for_target() const {
  if (state_.call_latency_us == 0) {
    return;
  }
  // Sleep for most of the wait and spin the rest on the monotonic clock, so that the wait is
  // exact and an overshooting sleep is not counted as the caller's own time.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::microseconds(state_.call_latency_us);
  constexpr std::chrono::microseconds spin_margin(200);
  if (std::chrono::microseconds(state_.call_latency_us) > spin_margin) {
    std::this_thread::sleep_until(until - spin_margin);
  }
  while (Clock::now() < until) {
  }
}

State* state_if_created() { return created_state; }

}  // namespace macsim::detail
