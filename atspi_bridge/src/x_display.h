// Work on the X server named by DISPLAY, within a deadline. XOpenDisplay has none (a server that
// accepts and never answers holds it for ever, and Xlib resumes its reads after a signal), and
// neither have Xlib's requests; so the work runs on a worker thread with a connection opened for
// it and closed after it, and the caller waits at most kDisplayTimeoutMs. A worker that overstays
// finishes alone, and until it has, further work is refused at once: a hung server costs the wait
// once and holds one thread, never more. Xlib's default handlers end the process on a protocol or
// I/O error; the bridge's own ones report and go on, so a vanished X server costs a value, never
// the process.
#ifndef ATSPI_BRIDGE_X_DISPLAY_H
#define ATSPI_BRIDGE_X_DISPLAY_H

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <optional>

namespace atspi_bridge {

constexpr int kDisplayTimeoutMs = 2000;

enum class DisplayWork {
  kDone,       // the work ran to its end
  kNoDisplay,  // DISPLAY is unset or names no server that lets a client in
  kTimedOut,   // the deadline passed, or an earlier worker has not finished
};

// Runs `work` on the worker. It runs on another thread, which may outlive the call: it may hold
// only what it owns, never the caller's locals by reference.
DisplayWork with_display(std::function<void(Display*)> work);

// What `read` gives, when it ran to its end in time. `timed_out`, when given, is set when it did
// not.
template <typename T>
std::optional<T> read_display(std::function<std::optional<T>(Display*)> read,
                              bool* timed_out = nullptr) {
  auto result = std::make_shared<std::optional<T>>();
  const DisplayWork done =
      with_display([result, read](Display* display) { *result = read(display); });
  if (timed_out != nullptr) *timed_out = done == DisplayWork::kTimedOut;
  return done == DisplayWork::kDone ? *result : std::nullopt;
}

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_X_DISPLAY_H
