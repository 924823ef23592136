/*
 * Holds the one process-wide record of the current request. begin() empties it and starts the
 * clock, admit_call() counts round trips against the call and time limits, and the learn functions
 * store facts only while a request is active, so a lookup outside one finds nothing.
 */
#include "request_context.h"

namespace atspi_bridge {

RequestContext& RequestContext::current() {
  static RequestContext* context = new RequestContext();  // lives as long as the process
  return *context;
}

void RequestContext::begin() {
  // Clearing first means a begin() whose predecessor was not ended starts empty too; requests
  // replace each other and do not nest.
  end();
  active_ = true;
  started_ = std::chrono::steady_clock::now();
}

void RequestContext::end() {
  active_ = false;
  refused_ = false;
  calls_ = 0;
  changing_ = false;
  changed_ = false;
  parents_.clear();
  windows_.clear();
  replies_.clear();
  batches_ = 0;
  tree_read_ahead_ = false;
  read_ahead_.clear();
}

bool RequestContext::has_time() const {
  return !active_ || std::chrono::steady_clock::now() - started_ < time_limit();
}

std::chrono::steady_clock::time_point RequestContext::time_ends() const {
  return active_ ? started_ + time_limit() : std::chrono::steady_clock::time_point::min();
}

bool RequestContext::admit_call() {
  if (!active_) {
    return true;
  }
  // A refusal latches until the next begin() or end(): a change that lengthens the time limit from
  // 7 s to 20 s afterwards does not let calls through again.
  if (refused_ || calls_ >= kRequestCallLimit || !has_time()) {
    refused_ = true;
    return false;
  }
  ++calls_;
  return true;
}

const ObjectRef* RequestContext::known_parent(const ObjectRef& object) const {
  const auto found = parents_.find(object);
  return found != parents_.end() ? &found->second : nullptr;
}

void RequestContext::learn_parent(const ObjectRef& object, const ObjectRef& parent) {
  if (active_) parents_[object] = parent;
}

const std::optional<ObjectRef>* RequestContext::known_window(const ObjectRef& object) const {
  const auto found = windows_.find(object);
  return found != windows_.end() ? &found->second : nullptr;
}

void RequestContext::learn_window(const ObjectRef& object, const std::optional<ObjectRef>& window) {
  if (active_) windows_[object] = window;
}

}  // namespace atspi_bridge
