// The file desktop's one simulated system: the desktop now served and when the stand-in started,
// loaded at the first platform call from MACSIM_DESKTOP or the built-in sample (backend.cpp serves
// the accessibility calls from it).
#ifndef MACSIM_SRC_STATE_H
#define MACSIM_SRC_STATE_H

#include <chrono>

#include "desktop.h"

namespace macsim::detail {

struct State {
  Desktop desktop;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  bool loaded = false;

  // Makes `desktop` the simulated system; references to the old one's elements then fail, and the
  // call counts start again.
  void install(Desktop replacement);
};

// The state, loaded on first use; call under the stand-in's lock. A desktop file that cannot be
// read or does not fit ends the process with status 70 after "macsim: <file>: <what is wrong>" on
// standard error.
State& state();

// The state without loading a desktop (for load_desktop, which brings its own).
State& state_unloaded();

}  // namespace macsim::detail

#endif  // MACSIM_SRC_STATE_H
