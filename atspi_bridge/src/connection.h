// Opening a D-Bus connection, to a bus or to an application, bounded in time and checked at the
// other end. libdbus alone would connect with a blocking connect() (a peer whose listen queue is
// full holds it for as long as it likes), authenticate inside the first call with no time-out at
// all, and wait 25 s for a bus to answer Hello. Here the whole opening has one deadline, and the
// peer is checked before anything is sent to it.
#ifndef ATSPI_BRIDGE_CONNECTION_H
#define ATSPI_BRIDGE_CONNECTION_H

#include <sys/types.h>

#include <optional>
#include <string>

#include "dbus_holders.h"

namespace atspi_bridge {

// How long one call waits for its answer, and how long opening one connection may take.
constexpr int kCallTimeoutMs = 2000;

// The most bytes one incoming message may hold (libdbus drops a connection that sends a larger
// one, refusing it from its header before reading its body), and the most bytes of unread
// messages a connection holds (past it libdbus stops reading until they are taken). The bridge's
// largest answers (1024 children, 4096 characters of text) are well below the first.
constexpr long kMaxMessageBytes = 4L << 20;
constexpr long kMaxReceivedBytes = 8L << 20;

enum class Peer { kBus, kApplication };

struct Opened {
  Connection connection;   // null when it did not open
  bool timed_out = false;  // the peer did not finish in time, as opposed to refusing or failing
};

// Connects to `address` (one that local_socket_address() gave) within kCallTimeoutMs. The peer
// must run as this process's user and, when `pid` is given, be that process; a bus is then greeted
// (Hello) and the connection takes the unique name the bus gives it.
Opened open_connection(const std::string& address, Peer peer, std::optional<pid_t> pid);

}  // namespace atspi_bridge

#endif  // ATSPI_BRIDGE_CONNECTION_H
