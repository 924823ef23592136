// What one request of the program may spend in the bridge, and the facts the bridge learned during
// it. The program marks where each request begins and ends (AXRequestBegin, AXRequestEnd). In
// between, every D-Bus round trip is counted against a budget of calls and of time; once either is
// spent, the remaining calls fail at once with kAXErrorCannotComplete, as from a target that
// cannot complete, and the program answers from what it has. Within the request an object's
// parent and its top-level window are learned once, so that no parent chain is climbed twice; at
// its end all of it is forgotten, so that the next request sees the application as it is then.
// Outside a request (the lister's own calls, a test's) nothing is kept and only the lister sets a
// budget, by beginning one request of its own.
#ifndef ATSPI_BRIDGE_REQUEST_CONTEXT_H
#define ATSPI_BRIDGE_REQUEST_CONTEXT_H

#include <chrono>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "dbus_link.h"
#include "read_plan.h"
#include "request_replies.h"

namespace atspi_bridge {

// The most round trips, and the longest time, one request may spend. A whole first snapshot of
// the largest trees measured here, calls sent together, took at most 7 041 calls (Chromium, 512
// elements of a page of 1800) and 3.2 s (GTK 4's widget factory with its default renderer, whose
// lone call costs tens of milliseconds); the call limit is seven times the first, and the time
// limit twice the second, for a loaded machine. Either ends a hostile application's request
// within 9 s (the time limit and one call's time-out), before the host client's default deadline
// of 10 s, past which it kills the program (the bridge's README has the figures). A request that
// changes the application (a press, a text typed) has the longer limit from the change on:
// typing a text key by key may take its own 10 s, and its read-back comes after.
constexpr long kRequestCallLimit = 50000;
constexpr std::chrono::milliseconds kRequestTimeLimit{7000};
constexpr std::chrono::milliseconds kChangingRequestTimeLimit{20000};

class RequestContext {
 public:
  static RequestContext& current();

  void begin();
  void end();

  // True when one more round trip may go out now, which is then counted: always outside a
  // request, within one while neither its calls nor its time are spent.
  bool admit_call();
  // True while the request has time left (always outside one): what opening a connection asks.
  bool has_time() const;
  // When the request's time is up; the earliest time there is outside a request.
  std::chrono::steady_clock::time_point time_ends() const;
  // The time limit in force: kRequestTimeLimit, kChangingRequestTimeLimit once a change began.
  std::chrono::milliseconds time_limit() const {
    return changed_ ? kChangingRequestTimeLimit : kRequestTimeLimit;
  }
  // True once the request has had a call refused.
  bool spent() const { return refused_; }

  // An object's parent as learned within this request, or null.
  const ObjectRef* known_parent(const ObjectRef& object) const;
  void learn_parent(const ObjectRef& object, const ObjectRef& parent);
  // An object's top-level window as learned within this request: null when not known; a held
  // none when it lies in no window.
  const std::optional<ObjectRef>* known_window(const ObjectRef& object) const;
  void learn_window(const ObjectRef& object, const std::optional<ObjectRef>& window);

  // The answers kept within this request (request_replies.h): kept and given while a request
  // reads, when the bridge reads together (read_plan.h), and not while it changes the
  // application, whose reads must see what each change did.
  bool keeps_replies() const { return active_ && !changing_ && reads_together(); }
  RequestReplies& replies() { return replies_; }
  // Within the span of a change (a press, a text typed), every read asks the application; from
  // its start the request has kChangingRequestTimeLimit.
  void set_changing(bool changing) {
    changing_ = changing;
    changed_ = changed_ || changing;
  }

  // What was read ahead (read_ahead.h): the batches asked so far, whether a window's tree was
  // read ahead, and the objects whose observation was read whole.
  int count_batch() { return ++batches_; }
  bool tree_read_ahead() const { return tree_read_ahead_; }
  void set_tree_read_ahead() { tree_read_ahead_ = true; }
  bool read_ahead(const ObjectRef& object) const { return read_ahead_.count(object) != 0; }
  void learn_read_ahead(const ObjectRef& object) { read_ahead_.insert(object); }

 private:
  RequestContext() = default;

  bool active_ = false;
  bool refused_ = false;
  bool changing_ = false;
  bool changed_ = false;
  long calls_ = 0;
  std::chrono::steady_clock::time_point started_;
  // At most one entry per admitted call, so bounded with them.
  std::unordered_map<ObjectRef, ObjectRef, ObjectRefHash> parents_;
  std::unordered_map<ObjectRef, std::optional<ObjectRef>, ObjectRefHash> windows_;
  RequestReplies replies_;
  int batches_ = 0;
  bool tree_read_ahead_ = false;
  std::unordered_set<ObjectRef, ObjectRefHash> read_ahead_;
};

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_REQUEST_CONTEXT_H
