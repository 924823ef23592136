// What every platform call of the stand-in shares, whichever backend answers the accessibility
// calls: the process's one lock, the backend's start at the first call, the call counts, and the
// wait that stands for a round trip to the target application.
#ifndef MACSIM_CF_CALL_H
#define MACSIM_CF_CALL_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace macsim::cf {

class Backend;

// The process's lock over everything the stand-in keeps; taken by every entry point, and by the
// test interfaces around what they read or change.
std::recursive_mutex& state_lock();

// One entry point's call: holds the lock, prepares the program's backend (backend.h) and counts
// the call by function name.
class Call {
 public:
  explicit Call(const char* function);
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // The function's name, for fault messages.
  const char* function() const { return function_; }
  // The program's backend, reached under the call's lock.
  Backend& backend() const;
  // Counts "function:name" too.
  void count_name(const std::string& name);
  // Waits the backend's latency, as a round trip to the target application would.
  void wait_for_target() const;

 private:
  std::lock_guard<std::recursive_mutex> guard_;
  const char* function_;
};

// Waits exactly that long on the monotonic clock, as wait_for_target() does: a target that takes
// longer for one call than for the others.
void wait_microseconds(std::uint64_t microseconds);

// How often each function (and "function:name") was called; read and reset under the lock.
std::map<std::string, long>& call_counts();

}  // namespace macsim::cf

#endif  // MACSIM_CF_CALL_H
