// Calls on one connection and their answers: each call goes out as soon as fewer than kInFlight are
// out, answers are matched to calls by serial (libdbus then makes no pending call, and no time-out
// error ready, for each), and each call is waited for kCallTimeoutMs from when it went out or from
// the exchange's last answer, whichever came later: an application answers its calls one after
// another, so the back of a burst waits on those in front, and only an application that answers
// none of them for that long is hung. Answers that keep coming hold a call no longer than the
// request's time limit, or its own time-out where that ends later; outside a request, no longer
// than its own time-out. Every call is counted in the exit report and against the request's budget
// (unless it says otherwise). Once a call is refused by the budget, or is not answered in time, or
// the connection drops, nothing more is sent: what is out is waited for, each within its own
// time-out, and the calls not sent answer kAXErrorCannotComplete. Several exchanges may be open on
// one connection at once (a call made while others are noted): an answer is given to the one that
// waits for it, whichever takes it in. What arrives unasked (signals, an answer given up on) is
// dropped: the bridge installs no handler, and unread messages would pile up. On a bus, an answer
// is taken only from the connection the call went to (the bus daemon passes on answers that no call
// asked for, and a serial is easily guessed), or, for an error, from the bus daemon, which answers
// in place of a peer it cannot reach; any other is dropped, and the call waits on for its own.
#ifndef ATSPI_BRIDGE_EXCHANGE_H
#define ATSPI_BRIDGE_EXCHANGE_H

#include <dbus/dbus.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbus_holders.h"
#include "dbus_link.h"

namespace atspi_bridge {

class Exchange {
 public:
  explicit Exchange(DBusConnection* connection);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Adds a call, sent at once when it may go; its answer comes at this index of finish().
  std::size_t offer(Message call, std::string counted_as, bool budgeted = true);
  // Sends what may go and takes the answers that have arrived, without waiting.
  void poll();
  // Waits until every call offered is answered, given up on or not sent; their answers in order.
  std::vector<Reply> finish();

 private:
  using Clock = std::chrono::steady_clock;
  struct Call {
    Message message;
    std::string counted_as;
    bool budgeted = true;
    std::string sender;  // the unique name its answer comes from; empty off a bus
  };
  struct Waiting {
    std::size_t index;
    Clock::time_point sent;
  };
  void send_what_may_go();
  // When the call is given up on, if nothing more comes.
  Clock::time_point deadline_of(const Waiting& out, Clock::time_point time_ends) const;
  // Takes in what has arrived on the connection, each answer to the exchange that waits for it;
  // true when one was this exchange's.
  bool take_arrived();
  // Keeps `answer` when this exchange waits for it, from the connection it waits for.
  bool accept(Message& answer);

  // Referenced for the exchange's life: a connection that drops meanwhile, and is given up by the
  // link, stays valid (closed) until the exchange ends.
  DBusConnection* connection_;
  std::vector<Call> calls_;
  std::vector<Reply> replies_;
  std::size_t next_ = 0;  // the first call not sent
  bool stopped_ = false;
  std::unordered_map<dbus_uint32_t, Waiting> waiting_;
  Clock::time_point last_answer_{};  // none yet: the clock's epoch
};

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_EXCHANGE_H
