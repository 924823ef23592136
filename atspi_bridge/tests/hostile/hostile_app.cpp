// atspi_hostile_app: what the hostile cases of the bridge's tests run against, over libdbus.
//
//   atspi_hostile_app app <prefix> <accessibility bus> <behaviour> <direct>
//     An AT-SPI application: it connects to the accessibility bus, embeds itself in the registry
//     as toolkits do, and answers from tree.h with the behaviour (plain, slow, outside, bad-name,
//     huge-name, press-drops, long-title). GetApplicationBusAddress answers, by <direct>: "own", a
//     server of its own at <prefix>.direct; "none", UnknownObject (as Qt); "full", a socket whose
//     listen queue is full; "stall", a socket that accepts and never speaks; anything else, as it
//     is.
//   atspi_hostile_app fake-bus <prefix> <claimed pid> <hello|no-hello> [nobody]
//     A bus of its own at <prefix>.bus that answers as the bus daemon, the registry and one
//     application would, claiming that the application runs as <claimed pid>; with no-hello it
//     never answers Hello; with nobody it runs as user 65534 (it must start as root).
//   atspi_hostile_app launcher <prefix> <address>
//     Owns org.a11y.Bus on the session bus and answers GetAddress with <address>.
//
// Every method call received is logged to <prefix>.log as "<via> <member> <path> [<property>]",
// via being bus, direct or fake. "ready" goes to standard output once it serves.
#include <atspi/atspi-constants.h>
#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tree.h"

namespace {

using atspi_bridge::Message;
using atspi_bridge::hostile::Answer;
using atspi_bridge::hostile::Behaviour;
using atspi_bridge::hostile::Tree;
using Clock = std::chrono::steady_clock;

// Opened by main before a mode starts, since log_call writes to it without a test.
FILE* call_log = nullptr;

// Writes one line per call, such as "direct Get /org/a11y/atspi/accessible/2 Name". The fourth
// field is filled for Get alone, whose two string arguments are the interface and the property.
// Reading them here does not use them up: the handler can read the same arguments again.
void log_call(const char* via, DBusMessage* call) {
  const char* member = dbus_message_get_member(call);
  const char* path = dbus_message_get_path(call);
  const char* property = "";
  if (member != nullptr && std::strcmp(member, "Get") == 0) {
    const char* interface = nullptr;
    // The strings point into the message, so they are not freed and hold only as long as `call`
    // does. When the arguments are of another shape, `property` stays empty.
    dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                          DBUS_TYPE_INVALID);
  }
  std::fprintf(call_log, "%s %s %s %s\n", via, member != nullptr ? member : "-",
               path != nullptr ? path : "-", property != nullptr ? property : "");
  // The serving loop never returns, so the process usually ends by a signal, which would lose
  // whatever stdio still buffered. The flush also lets another process read the log while this one
  // serves.
  std::fflush(call_log);
}

// Callers depend on this not returning: they go on to use what they have just checked.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "atspi_hostile_app: %s\n", why.c_str());
  std::exit(1);
}

// `via` is more than a label for the log: drop_gone ends the process when a "bus" peer is lost,
// and run_app tells the tree whether a call came over "direct". The loop holds one reference to
// `connection` and gives it up in drop_gone.
struct Peer {
  DBusConnection* connection;
  const char* via;
};

// A reply waiting for its time. `connection` is a bare pointer without a reference, so drop_gone
// must remove these entries before it releases the connection. An empty `reply` marks an entry as
// sent.
struct Pending {
  Clock::time_point due;
  DBusConnection* connection;
  Message reply;
  bool corrupt;
};

// Writes `reply` past libdbus, with its marker bytes made invalid UTF-8: what a hostile
// application can put on a socket, and libdbus would never send.
void write_corrupt(DBusConnection* connection, DBusMessage* reply) {
  // D-Bus forbids a serial of zero, and libdbus gives a message its serial only when it sends it,
  // so one is set by hand. Counting from 2^30 keeps these serials away from the low ones libdbus
  // hands out on the same connection.
  static dbus_uint32_t serial = 1u << 30;
  // Whatever libdbus has queued must leave first, or the raw bytes could land in the middle of
  // another message.
  dbus_connection_flush(connection);
  dbus_message_set_serial(reply, ++serial);
  char* bytes = nullptr;
  int length = 0;
  if (!dbus_message_marshal(reply, &bytes, &length)) fail("cannot marshal");
  const std::size_t marker = std::strlen(atspi_bridge::hostile::kCorruptMarker);
  // A marshalled message holds zero bytes, so the search goes by length and not as over a C
  // string. Overwriting the marker with as many 0xff bytes leaves the lengths in the message
  // right: it is still framed correctly, and only its text is invalid, as 0xff occurs nowhere in
  // UTF-8.
  char* at = static_cast<char*>(memmem(bytes, static_cast<std::size_t>(length),
                                       atspi_bridge::hostile::kCorruptMarker, marker));
  if (at != nullptr) std::memset(at, 0xff, marker);
  int fd = -1;
  dbus_connection_get_socket(connection, &fd);
  int written = 0;
  while (written < length) {
    const ssize_t done = ::write(fd, bytes + written, static_cast<std::size_t>(length - written));
    if (done > 0) {
      written += static_cast<int>(done);
    } else if (errno == EAGAIN) {
      // libdbus makes its sockets non-blocking, so a full buffer shows as EAGAIN. This waits up to
      // 100 ms for room, then carries on from the first byte not yet written.
      pollfd wait{fd, POLLOUT, 0};
      ::poll(&wait, 1, 100);
    } else {
      break;
    }
  }
  dbus_free(bytes);
}

// One thread serves it all. A pass polls the sockets, lets libdbus accept new connections, hands
// method calls to the mode's handler, sends the replies that are due and drops lost peers.
// Handlers queue replies with answer() and do not send them, so a slow reply holds up no other
// call.
class Loop {
 public:
  // Takes over one reference to the connection, and keeps the pointer `via`, which must therefore
  // outlive the peer, as the string literals passed here do.
  void add_peer(DBusConnection* connection, const char* via) {
    peers_.push_back(Peer{connection, via});
  }
  void listen(const std::string& address, DBusNewConnectionFunction on_connection, void* data) {
    DBusError error;
    dbus_error_init(&error);
    server_ = dbus_server_listen(address.c_str(), &error);
    if (server_ == nullptr) fail("cannot listen at " + address);
    dbus_server_set_new_connection_function(server_, on_connection, data, nullptr);
    // libdbus calls add_watch for the listening socket from here; without the watch, run() would
    // never poll it and no connection would be accepted.
    dbus_server_set_watch_functions(server_, add_watch, remove_watch, toggle_watch, &watches_,
                                    nullptr);
  }
  void answer(DBusConnection* connection, Answer answer) {
    // An answer without a reply means silence: the caller is left waiting.
    if (!answer.reply) return;
    // The delay counts from now, not from the reply before it, so two calls taken together with
    // 200 ms each fall due together. With a delay of 0 the reply leaves at the end of the same
    // pass.
    pending_.push_back(Pending{Clock::now() + std::chrono::milliseconds(answer.delay_ms),
                               connection, std::move(answer.reply), answer.corrupt});
  }

  // Serves for ever; `handle` is given each method call and the peer it came from.
  template <typename Handle>
  [[noreturn]] void run(Handle handle) {
    for (;;) {
      std::vector<pollfd> fds;
      // A copy, because the callbacks alter watches_ while it is in use. The first entries of
      // `fds` match this copy index by index, and the peers' entries follow.
      const std::vector<DBusWatch*> watches = watches_;
      for (DBusWatch* watch : watches) {
        short events = 0;
        if (dbus_watch_get_flags(watch) & DBUS_WATCH_READABLE) events |= POLLIN;
        if (dbus_watch_get_flags(watch) & DBUS_WATCH_WRITABLE) events |= POLLOUT;
        // poll() ignores a descriptor of -1, so a disabled watch keeps its place and the indexes
        // still match.
        fds.push_back(
            pollfd{dbus_watch_get_enabled(watch) ? dbus_watch_get_unix_fd(watch) : -1, events, 0});
      }
      for (const Peer& peer : peers_) {
        int fd = -1;
        dbus_connection_get_unix_fd(peer.connection, &fd);
        // POLLOUT is asked for only while something is queued; an idle socket is nearly always
        // writable and would turn the loop into a busy one.
        const short out = dbus_connection_has_messages_to_send(peer.connection) ? POLLOUT : 0;
        fds.push_back(pollfd{fd, static_cast<short>(POLLIN | out), 0});
      }
      ::poll(fds.data(), fds.size(), 5);
      for (std::size_t i = 0; i < watches.size(); ++i) {
        unsigned flags = 0;
        if (fds[i].revents & POLLIN) flags |= DBUS_WATCH_READABLE;
        if (fds[i].revents & POLLOUT) flags |= DBUS_WATCH_WRITABLE;
        if (fds[i].revents & (POLLERR | POLLHUP)) flags |= DBUS_WATCH_HANGUP;
        if (flags != 0) dbus_watch_handle(watches[i], flags);
      }
      // Taken after the watches are handled, so that a connection accepted a moment ago is read in
      // this same pass.
      const std::vector<Peer> peers = peers_;
      for (const Peer& peer : peers) {
        // Called for each peer whatever poll() said, since it also writes out queued replies; the
        // timeout of 0 keeps it from blocking.
        dbus_connection_read_write(peer.connection, 0);
        // Popping takes messages away from libdbus's own dispatching and hands over their
        // reference, hence the unref below. Signals and replies are dropped unread.
        while (DBusMessage* message = dbus_connection_pop_message(peer.connection)) {
          if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
            handle(message, peer);
          }
          dbus_message_unref(message);
        }
      }
      // The poll waits 5 ms at most, so an idle loop sends a delayed reply within about that time
      // of its due moment.
      send_due();
      // Last in the pass, because the copies and the queue used above hold bare pointers to the
      // connections released here.
      drop_gone();
    }
  }

 private:
  static dbus_bool_t add_watch(DBusWatch* watch, void* data) {
    static_cast<std::vector<DBusWatch*>*>(data)->push_back(watch);
    return TRUE;
  }
  static void remove_watch(DBusWatch* watch, void* data) {
    auto* watches = static_cast<std::vector<DBusWatch*>*>(data);
    watches->erase(std::remove(watches->begin(), watches->end(), watch), watches->end());
  }
  // Nothing to do: run() reads afresh on every pass whether a watch is enabled.
  static void toggle_watch(DBusWatch*, void*) {}

  // Sends in queue order what is due and empties those entries, then removes them in one sweep, so
  // that nothing is erased while the queue is being walked. A reply due at once overtakes an
  // earlier one that is still waiting.
  void send_due() {
    const Clock::time_point now = Clock::now();
    for (Pending& pending : pending_) {
      if (pending.due > now || !pending.reply) continue;
      if (pending.corrupt) {
        write_corrupt(pending.connection, pending.reply.get());
      } else {
        dbus_connection_send(pending.connection, pending.reply.get(), nullptr);
      }
      pending.reply.reset();
    }
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [](const Pending& pending) { return !pending.reply; }),
                   pending_.end());
  }

  void drop_gone() {
    for (auto it = peers_.begin(); it != peers_.end();) {
      if (dbus_connection_get_is_connected(it->connection)) {
        ++it;
        continue;
      }
      // Without its bus an application or launcher can no longer be reached, so the process ends;
      // a lost "direct" or "fake" peer is just forgotten.
      if (std::strcmp(it->via, "bus") == 0) fail("the bus went away");
      const DBusConnection* gone = it->connection;
      pending_.erase(
          std::remove_if(pending_.begin(), pending_.end(),
                         [gone](const Pending& pending) { return pending.connection == gone; }),
          pending_.end());
      // libdbus requires a private connection to be closed before its last reference goes.
      dbus_connection_close(it->connection);
      dbus_connection_unref(it->connection);
      it = peers_.erase(it);
    }
  }

  DBusServer* server_ = nullptr;
  std::vector<DBusWatch*> watches_;
  std::vector<Peer> peers_;
  std::vector<Pending> pending_;
};

Loop loop;

void accept_direct(DBusServer*, DBusConnection* connection, void*) {
  // libdbus lets a new connection go when this callback returns unless a reference is taken;
  // drop_gone gives it back.
  dbus_connection_ref(connection);
  loop.add_peer(connection, "direct");
}

void accept_fake(DBusServer*, DBusConnection* connection, void*) {
  dbus_connection_ref(connection);
  loop.add_peer(connection, "fake");
}

// A socket at `path` that connects nobody: with `fill`, its listen queue is full, so that a
// blocking connect() waits; without, connect() succeeds and nothing is ever read or written.
std::string dead_socket(const std::string& path, bool fill) {
  ::unlink(path.c_str());
  // The descriptor is not closed here, as the socket has to go on listening after the return. The
  // unlink above matters because bind() fails on a path that already exists.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, fill ? 0 : 16) != 0) {
    fail("cannot listen at " + path);
  }
  // Even a backlog of 0 lets a connection through on Linux, so the queue is filled by connecting
  // until a connect() fails. SOCK_NONBLOCK makes that last one fail where it would otherwise wait
  // for ever.
  while (fill) {
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(client);
      break;  // the queue is full; the clients stay connected for ever
    }
  }
  return "unix:path=" + path;
}

DBusConnection* connect_bus(const std::string& address) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  if (connection == nullptr || !dbus_bus_register(connection, &error)) {
    fail(std::string("cannot connect to the bus: ") + (error.message ? error.message : "?"));
  }
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  return connection;
}

void ready() {
  // Standard output is block-buffered on a pipe, so a parent waiting for this word would not see
  // it without the flush.
  std::puts("ready");
  std::fflush(stdout);
}

[[noreturn]] void run_app(const std::string& prefix, const std::string& bus_address,
                          Behaviour behaviour, const std::string& direct) {
  DBusConnection* bus = connect_bus(bus_address);
  std::optional<std::string> address;
  if (direct == "own") {
    address = "unix:path=" + prefix + ".direct";
    ::unlink((prefix + ".direct").c_str());
    loop.listen(*address, accept_direct, nullptr);
  } else if (direct == "full" || direct == "stall") {
    address = dead_socket(prefix + "." + direct, direct == "full");
  } else if (direct != "none") {
    address = direct;
  }
  // The tree names its objects by this connection's unique name, so the references it gives out
  // lead back to this process.
  const Tree tree(behaviour, dbus_bus_get_unique_name(bus), address);

  // Embedded as toolkits embed themselves: the registry lists the application from then on.
  Message embed(dbus_message_new_method_call(ATSPI_DBUS_NAME_REGISTRY,
                                             "/org/a11y/atspi/accessible/root",
                                             "org.a11y.atspi.Socket", "Embed"));
  DBusMessageIter iter;
  DBusMessageIter fields;
  dbus_message_iter_init_append(embed.get(), &iter);
  dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &fields);
  const char* name = dbus_bus_get_unique_name(bus);
  const char* root = "/org/a11y/atspi/accessible/root";
  dbus_message_iter_append_basic(&fields, DBUS_TYPE_STRING, &name);
  dbus_message_iter_append_basic(&fields, DBUS_TYPE_OBJECT_PATH, &root);
  dbus_message_iter_close_container(&iter, &fields);
  DBusError error;
  dbus_error_init(&error);
  // Calls that arrive during this wait stay queued on the connection and are popped once the loop
  // runs.
  Message embedded(dbus_connection_send_with_reply_and_block(bus, embed.get(), 10000, &error));
  if (!embedded) fail("the registry did not embed the application");
  loop.add_peer(bus, "bus");
  // Said after the embedding and with the direct socket already set up, so whoever waits for it
  // finds the application listed.
  ready();
  loop.run([&tree](DBusMessage* call, const Peer& peer) {
    log_call(peer.via, call);
    loop.answer(peer.connection, tree.answer(call, std::strcmp(peer.via, "direct") == 0));
  });
}

[[noreturn]] void run_fake_bus(const std::string& prefix, dbus_uint32_t claimed_pid, bool hello) {
  const std::string path = prefix + ".bus";
  ::unlink(path.c_str());
  loop.listen("unix:path=" + path, accept_fake, nullptr);
  // The name must be the one GetChildren gives below, ":1.0". Unique names handed out by Hello
  // start at ":1.1", so no client is given the application's.
  const Tree tree(Behaviour::kPlain, ":1.0", std::nullopt);
  ready();
  static int connections = 0;
  // Clients connect straight to this process, so nothing is routed: the destination written in the
  // message picks which part to play, the bus daemon, the registry or, for anything else, the
  // application.
  loop.run([&](DBusMessage* call, const Peer& peer) {
    log_call(peer.via, call);
    const char* destination_text = dbus_message_get_destination(call);
    const std::string destination = destination_text != nullptr ? destination_text : "";
    const std::string member = dbus_message_get_member(call);
    Message reply(dbus_message_new_method_return(call));
    if (destination == DBUS_SERVICE_DBUS) {
      if (member == "Hello") {
        // The call is logged already, but no reply is queued, so the client waits on its Hello.
        if (!hello) return;
        const std::string unique = ":1." + std::to_string(++connections);
        const char* text = unique.c_str();
        dbus_message_append_args(reply.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
      } else if (member == "GetConnectionUnixProcessID") {
        dbus_message_append_args(reply.get(), DBUS_TYPE_UINT32, &claimed_pid, DBUS_TYPE_INVALID);
      }
      // Other calls to the bus daemon get an empty return, which is enough for those whose result
      // carries nothing.
      loop.answer(peer.connection, Answer{std::move(reply)});
      return;
    }
    if (destination == ATSPI_DBUS_NAME_REGISTRY) {
      // The desktop: one application, the fake one.
      DBusMessageIter iter;
      dbus_message_iter_init_append(reply.get(), &iter);
      if (member == "GetChildren") {
        DBusMessageIter items;
        DBusMessageIter fields;
        const char* bus_name = ":1.0";
        const char* root = "/org/a11y/atspi/accessible/root";
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(so)", &items);
        dbus_message_iter_open_container(&items, DBUS_TYPE_STRUCT, nullptr, &fields);
        dbus_message_iter_append_basic(&fields, DBUS_TYPE_STRING, &bus_name);
        dbus_message_iter_append_basic(&fields, DBUS_TYPE_OBJECT_PATH, &root);
        dbus_message_iter_close_container(&items, &fields);
        dbus_message_iter_close_container(&iter, &items);
      } else {
        // Whatever else the registry is asked, the answer is the variant 1, which as a ChildCount
        // agrees with the single child listed above.
        DBusMessageIter variant;
        const dbus_int32_t one = 1;
        dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "i", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &one);
        dbus_message_iter_close_container(&iter, &variant);
      }
      loop.answer(peer.connection, Answer{std::move(reply)});
      return;
    }
    loop.answer(peer.connection, tree.answer(call, false));
  });
}

[[noreturn]] void run_launcher(const std::string& address) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* session = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (session == nullptr ||
      dbus_bus_request_name(session, "org.a11y.Bus", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
          DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    fail("cannot own org.a11y.Bus");
  }
  // A connection from dbus_bus_get_private is set to end the process on a disconnect; drop_gone
  // does that here, with a message.
  dbus_connection_set_exit_on_disconnect(session, FALSE);
  loop.add_peer(session, "bus");
  ready();
  loop.run([&address](DBusMessage* call, const Peer& peer) {
    log_call(peer.via, call);
    Message reply(dbus_message_new_method_return(call));
    const char* text = address.c_str();
    dbus_message_append_args(reply.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    loop.answer(peer.connection, Answer{std::move(reply)});
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) fail("usage: see the head of hostile_app.cpp");
  const std::string& mode = args[0];
  const std::string& prefix = args[1];
  // Opened before "nobody" gives up root, so the log stays writable through this handle
  // afterwards.
  call_log = std::fopen((prefix + ".log").c_str(), "a");
  if (call_log == nullptr) fail("cannot write " + prefix + ".log");
  if (mode == "app" && args.size() == 5) {
    const std::optional<Behaviour> behaviour = atspi_bridge::hostile::behaviour_named(args[3]);
    if (!behaviour) fail("no behaviour " + args[3]);
    run_app(prefix, args[2], *behaviour, args[4]);
  }
  if (mode == "fake-bus" && (args.size() == 4 || args.size() == 5)) {
    // The group goes first: once the user is no longer root, the group could not be changed.
    if (args.size() == 5 && args[4] == "nobody" && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      fail("cannot become user 65534");
    }
    run_fake_bus(prefix, static_cast<dbus_uint32_t>(std::strtoul(args[2].c_str(), nullptr, 10)),
                 args[3] == "hello");
  }
  if (mode == "launcher" && args.size() == 3) run_launcher(args[2]);
  // The run functions never return, so this is reached by an unknown mode or a wrong number of
  // arguments.
  fail("usage: see the head of hostile_app.cpp");
}
