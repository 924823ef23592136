/*
 * Runs a burst of D-Bus calls over one connection: offer queues a call beside an answer slot
 * preset to kAXErrorCannotComplete, send_what_may_go enters it in waiting_ under its serial, and
 * accept fills the slot with the same index. Both poll and finish drive these steps, but finish
 * blocks until waiting_ is empty. Exchanges on one connection share libdbus's incoming queue, so
 * whichever pops an answer finds its owner through open_exchanges. finish moves the replies out,
 * so it must be the last call.
 */
#include "exchange.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "macsim/cf/call.h"
#include "request_context.h"

namespace atspi_bridge {

namespace {

// The exchanges open on each connection.
std::unordered_map<DBusConnection*, std::vector<Exchange*>>& open_exchanges() {
  // Allocated once and never freed, so an exchange that ends during program exit still finds the
  // map.
  static auto* open = new std::unordered_map<DBusConnection*, std::vector<Exchange*>>();
  return *open;
}

}  // namespace

Exchange::Exchange(DBusConnection* connection) : connection_(dbus_connection_ref(connection)) {
  open_exchanges()[connection].push_back(this);
}

Exchange::~Exchange() {
  std::vector<Exchange*>& open = open_exchanges()[connection_];
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  if (open.empty()) open_exchanges().erase(connection_);
  dbus_connection_unref(connection_);
}

std::size_t Exchange::offer(Message call, std::string counted_as, bool budgeted) {
  // A peer's own connection has no names: its peer was checked when it opened.
  std::string sender;
  const char* destination = call ? dbus_message_get_destination(call.get()) : nullptr;
  if (dbus_bus_get_unique_name(connection_) != nullptr && destination != nullptr) {
    // Looked up before the call goes out, since accept compares the answer's sender with it; if it
    // is empty on a bus, only the daemon's errors are accepted.
    sender = Link::instance().owner_of(destination);
  }
  calls_.push_back(Call{std::move(call), std::move(counted_as), budgeted, std::move(sender)});
  replies_.emplace_back();
  replies_.back().error = kAXErrorCannotComplete;
  send_what_may_go();
  return calls_.size() - 1;
}

void Exchange::poll() {
  // The socket is read here only while calls remain to be sent, because answers make room for
  // them; otherwise only what libdbus has already queued is taken.
  if (next_ < calls_.size() && !stopped_) dbus_connection_read_write(connection_, 0);
  take_arrived();
  send_what_may_go();
}

void Exchange::send_what_may_go() {
  while (!stopped_ && next_ < calls_.size() && waiting_.size() < kInFlight) {
    Call& call = calls_[next_];
    if (!call.message || (call.budgeted && !RequestContext::current().admit_call())) {
      stopped_ = true;  // no memory for it, or the request's budget is spent
      return;
    }
    macsim::cf::call_counts()["dbus:" + call.counted_as] += 1;
    dbus_uint32_t serial = 0;
    if (!dbus_connection_get_is_connected(connection_) ||
        !dbus_connection_send(connection_, call.message.get(), &serial)) {
      replies_[next_].error = error_for_dbus_error(DBUS_ERROR_DISCONNECTED);
      replies_[next_].dropped = true;
      stopped_ = true;
      return;
    }
    waiting_[serial] = Waiting{next_, Clock::now()};
    ++next_;
  }
}

Exchange::Clock::time_point Exchange::deadline_of(const Waiting& out,
                                                  Clock::time_point time_ends) const {
  const std::chrono::milliseconds timeout(kCallTimeoutMs);
  const Clock::time_point own = out.sent + timeout;
  // Say the time-out is 1000 ms, the call went out at 0 and the last answer came at 600: with
  // time_ends at 1200 the deadline is 1200, and with time_ends at 500 it is the call's own 1000.
  return std::min(std::max(own, last_answer_ + timeout), std::max(own, time_ends));
}

bool Exchange::accept(Message& answer) {
  const auto found = waiting_.find(dbus_message_get_reply_serial(answer.get()));
  if (found == waiting_.end()) return false;
  const bool is_error = dbus_message_get_type(answer.get()) == DBUS_MESSAGE_TYPE_ERROR;
  if (dbus_bus_get_unique_name(connection_) != nullptr) {
    const char* sender = dbus_message_get_sender(answer.get());
    const std::string& callee = calls_[found->second.index].sender;
    const bool from_callee = sender != nullptr && !callee.empty() && callee == sender;
    const bool from_daemon =
        is_error && sender != nullptr && std::strcmp(sender, DBUS_SERVICE_DBUS) == 0;
    // A refusal leaves both answer and waiting_ untouched, so take_arrived can still offer the
    // message to another exchange.
    if (!from_callee && !from_daemon) return false;
  }
  // A copy, so that libdbus no longer counts the answer as unread while it is held: a round's
  // large answers would otherwise stop the connection from reading the rest.
  Message copy(dbus_message_copy(answer.get()));
  Reply& reply = replies_[found->second.index];
  if (!copy) {
    reply.error = kAXErrorFailure;
  } else {
    reply.error =
        is_error ? error_for_dbus_error(dbus_message_get_error_name(copy.get())) : kAXErrorSuccess;
    reply.message = std::move(copy);
  }
  answer.reset();
  waiting_.erase(found);
  last_answer_ = Clock::now();
  return true;
}

bool Exchange::take_arrived() {
  bool took = false;
  while (DBusMessage* arrived = dbus_connection_pop_message(connection_)) {
    Message message(arrived);
    const int type = dbus_message_get_type(arrived);
    if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR) continue;
    if (accept(message)) {
      took = true;
      continue;
    }
    for (Exchange* other : open_exchanges()[connection_]) {
      // The loop must stop here: accept has emptied message, and another accept would be handed a
      // null one.
      if (other != this && other->accept(message)) break;
    }
  }
  return took;
}

std::vector<Reply> Exchange::finish() {
  while (true) {
    send_what_may_go();
    // Nothing waiting right after a send attempt means nothing more can go: every call was sent,
    // or sending has stopped.
    if (waiting_.empty()) break;
    if (take_arrived()) continue;
    if (!dbus_connection_get_is_connected(connection_)) {
      for (const auto& out : waiting_) replies_[out.second.index].dropped = true;
      waiting_.clear();  // nothing is taken in after the replies are given out
      break;
    }
    const Clock::time_point now = Clock::now();
    const Clock::time_point time_ends = RequestContext::current().time_ends();
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& out : waiting_)
      earliest = std::min(earliest, deadline_of(out.second, time_ends));
    if (now >= earliest) {
      // What already waits on the socket is read before a call is given up on: this exchange may
      // be finished long after its answers came, while another one was waited for.
      dbus_connection_read_write(connection_, 0);
      if (take_arrived()) continue;
      for (auto out = waiting_.begin(); out != waiting_.end();) {
        if (deadline_of(out->second, time_ends) > now) {
          ++out;
          continue;
        }
        replies_[out->second.index].timed_out = true;
        out = waiting_.erase(out);
      }
      stopped_ = true;
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(earliest - now);
    // The cast rounds down, so 0.4 ms left becomes 0, a wait that returns at once and would make
    // the loop spin; the added millisecond carries it past the deadline.
    dbus_connection_read_write(connection_, static_cast<int>(left.count()) + 1);
  }
  return std::move(replies_);
}

}  // namespace atspi_bridge
