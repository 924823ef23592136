#include "connection.h"

#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

namespace atspi_bridge {

namespace {

using Clock = std::chrono::steady_clock;

// The signal that ends a blocking connect() at the deadline: libdbus gives the connection up when
// connect() fails with EINTR (where it would otherwise wait as long as the peer leaves its listen
// queue full), and it is installed without SA_RESTART so that the kernel does not resume the call.
int interrupt_signal() { return SIGRTMIN + 7; }

void on_interrupt(int) {}

bool interrupt_handler_installed() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return ::sigaction(interrupt_signal(), &action, nullptr) == 0;
  }();
  return installed;
}

// Signals this thread at the deadline and every 10 ms after it, should the first signal land just
// before connect() began, until it is dropped.
class InterruptAt {
 public:
  explicit InterruptAt(Clock::time_point deadline) {
    if (!interrupt_handler_installed()) return;
    sigset_t signal;
    sigemptyset(&signal);
    sigaddset(&signal, interrupt_signal());
    if (::pthread_sigmask(SIG_UNBLOCK, &signal, &previous_mask_) != 0) return;
    masked_ = true;
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = interrupt_signal();
    event._sigev_un._tid = ::gettid();  // glibc names no accessor for it
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    created_ = true;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    const long long nanoseconds = left.count() > 0 ? left.count() : 1;
    struct itimerspec when {};
    when.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    when.it_interval.tv_nsec = 10 * 1000 * 1000;
    armed_ = ::timer_settime(timer_, 0, &when, nullptr) == 0;
  }
  ~InterruptAt() {
    if (created_) ::timer_delete(timer_);
    if (masked_) ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }
  InterruptAt(const InterruptAt&) = delete;
  InterruptAt& operator=(const InterruptAt&) = delete;

  bool armed() const { return armed_; }

 private:
  sigset_t previous_mask_{};
  timer_t timer_{};
  bool masked_ = false;
  bool created_ = false;
  bool armed_ = false;
};

// Rounded up, so that it is 0 only once the deadline has passed (the caller then tells a peer
// that hung by the clock).
int milliseconds_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>((left + 999) / 1000) : 0;
}

// The other end of the socket: this process's user, and `pid` when given. Asked of the kernel
// (SO_PEERCRED), which recorded it when the peer began to listen.
bool peer_is_trusted(DBusConnection* connection, std::optional<pid_t> pid) {
  int fd = -1;
  struct ucred peer {};
  socklen_t length = sizeof peer;
  if (!dbus_connection_get_socket(connection, &fd) ||
      ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
    return false;
  }
  return peer.uid == ::geteuid() && (!pid || peer.pid == *pid);
}

// libdbus authenticates as it reads and writes; here it is driven until done, for as long as the
// deadline allows.
bool authenticate(DBusConnection* connection, Clock::time_point deadline) {
  while (!dbus_connection_get_is_authenticated(connection)) {
    const int left = milliseconds_left(deadline);
    if (left == 0 || !dbus_connection_get_is_connected(connection) ||
        !dbus_connection_read_write(connection, left)) {
      return false;
    }
  }
  return dbus_connection_get_is_connected(connection);
}

// What dbus_bus_register() does, with the deadline in place of its 25 s: Hello, then the unique
// name the bus gives, once it is a valid one.
bool say_hello(DBusConnection* connection, Clock::time_point deadline) {
  const int left = milliseconds_left(deadline);
  Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                             "Hello"));
  if (!hello || left == 0) return false;
  DBusError error;
  dbus_error_init(&error);
  Message reply(dbus_connection_send_with_reply_and_block(connection, hello.get(), left, &error));
  const char* name = nullptr;
  const bool named =
      reply &&
      dbus_message_get_args(reply.get(), &error, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
      name != nullptr && name[0] == ':' && dbus_validate_bus_name(name, nullptr) &&
      dbus_bus_set_unique_name(connection, name);
  dbus_error_free(&error);
  return named;
}

}  // namespace

Opened open_connection(const std::string& address, Peer peer, std::optional<pid_t> pid) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kCallTimeoutMs);
  Opened opened;
  DBusConnection* raw = nullptr;
  {
    const InterruptAt interrupt(deadline);
    if (!interrupt.armed()) {
      return opened;  // without its bound, the connect is not tried
    }
    DBusError error;
    dbus_error_init(&error);
    raw = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
  }
  if (raw == nullptr) {
    opened.timed_out = Clock::now() >= deadline;
    return opened;
  }
  Connection connection(raw);
  dbus_connection_set_exit_on_disconnect(raw, FALSE);
  dbus_connection_set_max_message_size(raw, kMaxMessageBytes);
  dbus_connection_set_max_received_size(raw, kMaxReceivedBytes);
  if (!peer_is_trusted(raw, pid)) {
    return opened;
  }
  if (!authenticate(raw, deadline) || (peer == Peer::kBus && !say_hello(raw, deadline))) {
    opened.timed_out = Clock::now() >= deadline;
    return opened;
  }
  opened.connection = std::move(connection);
  return opened;
}

}  // namespace atspi_bridge
