// The program and the lister among hostile applications and a hostile environment: addresses that
// would run a command or reach the network, peers that hang at every step, an application whose
// answers are slow, lie, are not UTF-8 or are 32 MB long, and a bus that impersonates the real
// one. Each case states its bound and its answer. The hostile application is hostile/; every
// process is ended by the desktop (live_desktop.h), also when a test fails.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "live_answers.h"
#include "live_desktop.h"
#include "test_support/child_process.h"
#include "test_support/conversation.h"
#include "test_support/json_access.h"
#include "test_support/request_lines.h"

namespace {

using atspi_bridge::testing::DesktopOptions;
using atspi_bridge::testing::LiveDesktop;
using kiv::mac_wire::JsonValue;
using kiv::test_support::Conversation;
using kiv::test_support::member;
using kiv::test_support::string_member;
using Clock = std::chrono::steady_clock;

namespace answers = atspi_bridge::testing::answers;
using answers::converse;

// What every bound below allows beyond the waits it names: starting the program, the walk of a
// small tree, a loaded machine.
constexpr double kSlackSeconds = 3.0;
// The bridge's bounds, as its README states them.
constexpr double kCallBoundSeconds = 2.0;
constexpr double kRequestBoundSeconds = 7.0;
constexpr long kRequestCallLimit = 50000;
// The program's peak memory with a 32 MB name in the tree: well below what converting the name
// whole would cost (about three times its size).
constexpr long kPeakMemoryBytes = 64L << 20;

// Sets environment variables of this process (and so of what it starts) for a scope.
class ScopedEnvironment {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (saved_.find(name) == saved_.end()) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~ScopedEnvironment() {
    for (const auto& entry : saved_) {
      if (entry.second) {
        ::setenv(entry.first.c_str(), entry.second->c_str(), 1);
      } else {
        ::unsetenv(entry.first.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A listening socket of this process that connects nobody: with `fill`, its listen queue is full,
// so that a blocking connect() waits; without, connect() succeeds and nothing is ever said.
class DeadSocket {
 public:
  DeadSocket(const std::string& path, bool fill) : path_(path) {
    ::unlink(path.c_str());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    fds_.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ok_ = ::bind(fds_[0], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          ::listen(fds_[0], fill ? 0 : 16) == 0;
    while (ok_ && fill) {
      const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      fds_.push_back(client);
      if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) break;
    }
  }
  ~DeadSocket() {
    for (int fd : fds_) ::close(fd);
    ::unlink(path_.c_str());
  }
  DeadSocket(const DeadSocket&) = delete;
  DeadSocket& operator=(const DeadSocket&) = delete;
  bool ok() const { return ok_; }
  std::string address() const { return "unix:path=" + path_; }

 private:
  std::string path_;
  std::vector<int> fds_;
  bool ok_ = false;
};

// A TCP port on the loopback that no one may connect to: connected() tells whether anyone did.
class TcpTrap {
 public:
  TcpTrap() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~TcpTrap() { ::close(fd_); }
  TcpTrap(const TcpTrap&) = delete;
  TcpTrap& operator=(const TcpTrap&) = delete;
  int port() const { return port_; }
  bool connected() const {
    const int accepted = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted >= 0) ::close(accepted);
    return accepted >= 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// One answer and how long it took.
struct Timed {
  std::optional<JsonValue> response;
  double seconds = 0;
};

// Sends `line` and waits at most `timeout_seconds` for the answer; the time it took is recorded
// under `label` in the test's report.
Timed timed_request(Conversation& conversation, const std::string& line, double timeout_seconds,
                    const std::string& label) {
  const Clock::time_point start = Clock::now();
  Timed timed;
  if (conversation.write(line + "\n")) {
    const std::optional<std::string> text =
        conversation.process().read_line(static_cast<int>(timeout_seconds * 1000));
    if (text) timed.response = kiv::test_support::parse_json(*text);
  }
  timed.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::testing::Test::RecordProperty(label + "_seconds", std::to_string(timed.seconds));
  return timed;
}

// The error code of an answer, "ok" for a success, "(no answer)" when none came.
std::string code_of(const Timed& timed) {
  if (!timed.response) return "(no answer)";
  const std::string* code = string_member(*timed.response, "code");
  return code != nullptr ? *code : "ok";
}

std::size_t node_count(const Timed& timed) {
  return timed.response ? answers::nodes_of(*timed.response).size() : 0;
}

// The peak resident memory of a running process, in bytes (VmHWM).
long peak_memory_bytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
  }
  return -1;
}

// The lines of a hostile process's call log (hostile_app.cpp) that contain every one of `words`.
long logged(const std::string& log_path, const std::vector<std::string>& words) {
  std::ifstream log(log_path);
  long count = 0;
  for (std::string line; std::getline(log, line);) {
    bool all = true;
    for (const std::string& word : words) all = all && line.find(word) != std::string::npos;
    count += all ? 1 : 0;
  }
  return count;
}

bool exists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

// The window number of the hostile application's window (its path ends in 1).
constexpr std::uint32_t kHostileWindow = 1;

class HostileTest : public ::testing::Test {
 protected:
  // Starts the desktop; false (the test then returns) when it did not, skipped where no X server
  // can start.
  bool start_desktop(const DesktopOptions& options = {}) {
    std::string why;
    bool no_x_server = false;
    desktop_ = LiveDesktop::start(&why, &no_x_server, options);
    if (!desktop_ && no_x_server) {
      skipped_ = true;
      return false;
    }
    EXPECT_NE(desktop_, nullptr) << why;
    return desktop_ != nullptr;
  }
  void TearDown() override {
    if (skipped_) GTEST_SKIP() << "no X server can start here";
  }

  std::string path(const std::string& name) const { return desktop_->dir() + "/" + name; }

  // A hostile application named `name`, once its window is there; 0 when it did not come.
  pid_t start_app(const std::string& name, const std::string& behaviour,
                  const std::string& direct) {
    const std::optional<std::string> bus = desktop_->accessibility_bus_address();
    EXPECT_TRUE(bus) << "no accessibility bus";
    if (!bus) return 0;
    const std::optional<pid_t> pid = desktop_->launch(
        {KIV_ATSPI_HOSTILE_APP_PATH, "app", path(name), *bus, behaviour, direct}, name + ".out");
    EXPECT_TRUE(pid);
    if (!pid || !desktop_->wait_for_window(*pid, "Hostile")) {
      ADD_FAILURE() << name << " did not come up: " << desktop_->output(name + ".out.log");
      return 0;
    }
    return *pid;
  }

  // The program on the window of a hostile application named `name`; none, a failure recorded,
  // when either did not come up.
  std::unique_ptr<Conversation> converse_with_app(const std::string& name,
                                                  const std::string& behaviour,
                                                  const std::string& direct) {
    const pid_t app = start_app(name, behaviour, direct);
    return app != 0 ? converse(app, kHostileWindow) : nullptr;
  }

  // A hostile process of another mode (fake-bus, launcher), once it serves.
  pid_t start_server(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), KIV_ATSPI_HOSTILE_APP_PATH);
    const std::optional<pid_t> pid = desktop_->launch(args, name + ".out");
    EXPECT_TRUE(pid);
    if (!pid || !desktop_->wait_for_output_line(name + ".out", "ready")) {
      ADD_FAILURE() << name << " did not come up: " << desktop_->output(name + ".out.log");
      return 0;
    }
    return *pid;
  }

  void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    desktop_->wait_for_exit(pid);
  }

  // The lister's exit status and how long it took.
  std::pair<int, double> run_lister() {
    const Clock::time_point start = Clock::now();
    std::string why;
    std::optional<kiv::test_support::ChildProcess> lister =
        kiv::test_support::ChildProcess::start(KIV_ATSPI_LISTER_PATH, {}, {}, &why);
    EXPECT_TRUE(lister) << why;
    if (!lister) return {-1, 0};
    lister->read_output_to_end(60000);
    const kiv::test_support::ExitStatus status = lister->wait(60000);
    return {status.exited ? status.code : -1,
            std::chrono::duration<double>(Clock::now() - start).count()};
  }

  std::unique_ptr<LiveDesktop> desktop_;
  bool skipped_ = false;
};

// Hostile addresses: a local entry that fails, then one that runs a command (which would write
// `marker`) or reaches the network (the trap's port); and the network alone.
std::vector<std::string> hostile_addresses(const std::string& marker, int port) {
  return {
      "unix:path=/nonexistent/kiv;unixexec:path=/bin/sh,argv1=-c,argv2=touch%20" + marker,
      "unix:path=/nonexistent/kiv;tcp:host=127.0.0.1,port=" + std::to_string(port),
      "tcp:host=127.0.0.1,port=" + std::to_string(port),
  };
}

TEST_F(HostileTest, AnApplicationsDirectAddressIsTakenOnlyAsOneLocalSocket) {
  if (!start_desktop()) return;
  const TcpTrap trap;
  ASSERT_NE(trap.port(), 0);
  const std::string marker = path("marker");
  const std::vector<std::string> addresses = hostile_addresses(marker, trap.port());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    SCOPED_TRACE(addresses[i]);
    // Bound: the walk of a small tree; answer: the whole tree, over the bus.
    std::unique_ptr<Conversation> conversation =
        converse_with_app("app" + std::to_string(i), "plain", addresses[i]);
    ASSERT_NE(conversation, nullptr);
    const Timed snapshot = timed_request(*conversation, kiv::test_support::snapshot_line("s1"), 30,
                                         "direct_address_" + std::to_string(i));
    EXPECT_EQ(code_of(snapshot), "ok");
    EXPECT_LT(snapshot.seconds, kSlackSeconds);
    EXPECT_EQ(node_count(snapshot), 4u);
    answers::finish_cleanly(*conversation);
    // Asked once by each process that spoke to it: this one, waiting for its window, and the
    // program.
    EXPECT_EQ(logged(path("app" + std::to_string(i) + ".log"), {"GetApplicationBusAddress"}), 2);
  }
  ::usleep(200 * 1000);  // time for a command that ran to write its file
  EXPECT_FALSE(exists(marker)) << "a command from an application's address ran";
  EXPECT_FALSE(trap.connected()) << "an application's address reached the network";
}

TEST_F(HostileTest, ABusAddressFromAnySourceIsTakenOnlyAsOneLocalSocket) {
  if (!start_desktop(DesktopOptions{false})) return;
  const TcpTrap trap;
  ASSERT_NE(trap.port(), 0);
  const std::string marker = path("marker");
  const std::vector<std::string> addresses = hostile_addresses(marker, trap.port());
  const std::string session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Each source names the hostile address; no other source names a bus. Bound: no wait at all
  // (the address is refused before anything connects); answer: as with no bus.
  const std::vector<std::string> sources = {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS",
                                            "org.a11y.Bus", "the X root window's AT_SPI_BUS"};
  int launchers = 0;
  int runs = 0;
  for (const std::string& source : sources) {
    for (const std::string& address : addresses) {
      SCOPED_TRACE(source + ": " + address);
      ScopedEnvironment environment;
      pid_t launcher = 0;
      if (source == "AT_SPI_BUS_ADDRESS") {
        environment.set("AT_SPI_BUS_ADDRESS", address);
      } else if (source == "DBUS_SESSION_BUS_ADDRESS") {
        environment.set("DBUS_SESSION_BUS_ADDRESS", address);
      } else if (source == "org.a11y.Bus") {
        launcher = start_server("launcher" + std::to_string(++launchers),
                                {"launcher", path("launcher"), address});
        ASSERT_NE(launcher, 0);
      } else {
        environment.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        ASSERT_TRUE(desktop_->set_root_property("AT_SPI_BUS", address));
      }
      std::unique_ptr<Conversation> conversation = converse(4242, 1);
      ASSERT_NE(conversation, nullptr);
      const Timed snapshot = timed_request(*conversation, kiv::test_support::snapshot_line("s1"),
                                           30, "source_" + std::to_string(++runs));
      EXPECT_EQ(code_of(snapshot), "computer_permission_required");
      EXPECT_LT(snapshot.seconds, kSlackSeconds);
      answers::finish_cleanly(*conversation);
      EXPECT_EQ(run_lister().first, 1);
      if (launcher != 0) {
        EXPECT_GE(logged(path("launcher.log"), {"GetAddress"}), 2);  // it was asked, and refused
        stop(launcher);
      }
      desktop_->set_root_property("AT_SPI_BUS", std::nullopt);
    }
  }
  ::usleep(200 * 1000);
  EXPECT_FALSE(exists(marker)) << "a command from a bus address ran";
  EXPECT_FALSE(trap.connected()) << "a bus address reached the network";
  EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), session);
}

// A hung peer at each step of reaching the bus costs its bound once: the answer is the one
// without a bus, and a second request within a second does not wait again.
TEST_F(HostileTest, APeerThatHangsReachingTheBusCostsItsBoundOnce) {
  if (!start_desktop(DesktopOptions{false})) return;
  const DeadSocket full(path("full.sock"), true);
  const DeadSocket stalled(path("stalled.sock"), false);
  ASSERT_TRUE(full.ok() && stalled.ok());
  const pid_t no_hello =
      start_server("no-hello", {"fake-bus", path("no-hello"), "4242", "no-hello"});
  ASSERT_NE(no_hello, 0);
  const struct {
    const char* name;
    const char* variable;
    std::string address;
  } cases[] = {
      {"the accessibility bus's listen queue is full", "AT_SPI_BUS_ADDRESS", full.address()},
      {"the accessibility bus never authenticates", "AT_SPI_BUS_ADDRESS", stalled.address()},
      {"the accessibility bus never answers Hello", "AT_SPI_BUS_ADDRESS",
       "unix:path=" + path("no-hello.bus")},
      {"the session bus's listen queue is full", "DBUS_SESSION_BUS_ADDRESS", full.address()},
      {"the session bus never authenticates", "DBUS_SESSION_BUS_ADDRESS", stalled.address()},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    ScopedEnvironment environment;
    environment.set(entry.variable, entry.address);
    std::unique_ptr<Conversation> conversation = converse(4242, 1);
    ASSERT_NE(conversation, nullptr);
    const Timed first =
        timed_request(*conversation, kiv::test_support::snapshot_line("s1"), 30, entry.name);
    EXPECT_EQ(code_of(first), "computer_permission_required");
    EXPECT_LT(first.seconds, kCallBoundSeconds + kSlackSeconds);
    EXPECT_GT(first.seconds, kCallBoundSeconds - 0.1);  // it did wait for the peer
    const Timed second = timed_request(*conversation, kiv::test_support::snapshot_line("s2"), 30,
                                       std::string(entry.name) + ", again");
    EXPECT_EQ(code_of(second), "computer_permission_required");
    EXPECT_LT(second.seconds, 1.0);
    answers::finish_cleanly(*conversation);
    const std::pair<int, double> lister = run_lister();
    EXPECT_EQ(lister.first, 1);
    EXPECT_LT(lister.second, kCallBoundSeconds + kSlackSeconds);
  }
  EXPECT_GE(logged(path("no-hello.log"), {"fake Hello"}), 1);
  EXPECT_EQ(logged(path("no-hello.log"), {"GetChildren"}), 0);
}

TEST_F(HostileTest, AnXServerThatNeverAnswersCostsItsBoundOnce) {
  if (!start_desktop(DesktopOptions{false})) return;
  // Display :987, a socket that accepts and never speaks. Bound: one wait for the display;
  // answer: no last input; a second request does not wait again.
  ::mkdir("/tmp/.X11-unix", 01777);
  const DeadSocket dead("/tmp/.X11-unix/X987", false);
  ASSERT_TRUE(dead.ok());
  ScopedEnvironment environment;
  environment.set("DISPLAY", ":987");
  std::unique_ptr<Conversation> conversation = converse(4242, 1);
  ASSERT_NE(conversation, nullptr);
  int requests = 0;
  for (const double bound : {kCallBoundSeconds + kSlackSeconds, 1.0}) {
    const Timed human = timed_request(*conversation, kiv::test_support::human_input_line("h"), 30,
                                      "human_input_" + std::to_string(++requests));
    ASSERT_EQ(code_of(human), "ok");
    const JsonValue* result = member(*human.response, "result");
    const JsonValue* last = result != nullptr ? member(*result, "last_input_ms") : nullptr;
    EXPECT_TRUE(last != nullptr && last->is_null());
    EXPECT_LT(human.seconds, bound);
  }
  answers::finish_cleanly(*conversation);
}

// An application whose direct connection hangs is served over the bus after the bound, once.
TEST_F(HostileTest, ADirectConnectionThatHangsCostsItsBoundOnce) {
  if (!start_desktop()) return;
  for (const char* direct : {"full", "stall"}) {
    SCOPED_TRACE(direct);
    std::unique_ptr<Conversation> conversation =
        converse_with_app(std::string("hung-") + direct, "plain", direct);
    ASSERT_NE(conversation, nullptr);
    int requests = 0;
    for (const double bound : {kCallBoundSeconds + kSlackSeconds, 1.5}) {
      const Timed snapshot = timed_request(*conversation, kiv::test_support::snapshot_line("s"), 30,
                                           std::string(direct) + "_" + std::to_string(++requests));
      EXPECT_EQ(code_of(snapshot), "ok");
      EXPECT_EQ(node_count(snapshot), 4u);
      EXPECT_LT(snapshot.seconds, bound);
    }
    answers::finish_cleanly(*conversation);
  }
}

// Every call about the window answered just under the per-call bound: the request's time limit
// ends it while the walk reads the window's children. The window's own reads, sent together, came
// back in time and were kept, so observing it again after the walk asks nothing: the snapshot
// answers the window alone, within the limit and one call's time-out.
TEST_F(HostileTest, AnApplicationThatAnswersJustInTimeIsBoundedByTheRequestsTimeLimit) {
  if (!start_desktop()) return;
  std::unique_ptr<Conversation> conversation = converse_with_app("slow", "slow", "own");
  ASSERT_NE(conversation, nullptr);
  const Timed snapshot =
      timed_request(*conversation, kiv::test_support::snapshot_line("s1"), 60, "slow");
  EXPECT_EQ(code_of(snapshot), "ok");
  if (snapshot.response) {
    EXPECT_EQ(answers::names_of(*snapshot.response), (std::vector<std::string>{"Hostile"}));
  }
  EXPECT_LT(snapshot.seconds, kRequestBoundSeconds + kCallBoundSeconds + kSlackSeconds);
  EXPECT_GT(snapshot.seconds, kRequestBoundSeconds - 0.5);
  answers::finish_cleanly(*conversation);
}

// Each button lists 1024 children whose parent chains run 70 levels into another window. The
// window, its buttons and the first of their children are read ahead together; the climbs of the
// children's chains (each level waits for the one below) are left to the walk, which the request's
// budget (its calls or its time, whichever is spent first) ends among the first button's
// children. Observing the window and its buttons again asks nothing the request did not keep, so
// every button is answered from what it read, and the next snapshot answers the same.
TEST_F(HostileTest, ChildrenOutsideTheWindowAreBoundedByTheRequestsBudget) {
  if (!start_desktop()) return;
  std::unique_ptr<Conversation> conversation = converse_with_app("outside", "outside", "own");
  ASSERT_NE(conversation, nullptr);
  const std::vector<std::string> window_and_buttons = {"Hostile", "One", "Two", "Three"};
  const Timed first =
      timed_request(*conversation, kiv::test_support::snapshot_line("s1"), 60, "outside_first");
  EXPECT_EQ(code_of(first), "ok");
  if (first.response) {
    EXPECT_EQ(answers::names_of(*first.response), window_and_buttons);
  }
  EXPECT_LT(first.seconds, kRequestBoundSeconds + kCallBoundSeconds + kSlackSeconds);
  const Timed second =
      timed_request(*conversation, kiv::test_support::snapshot_line("s2"), 60, "outside_second");
  EXPECT_EQ(code_of(second), "ok");
  if (second.response) {
    EXPECT_EQ(answers::names_of(*second.response), window_and_buttons);
  }
  const kiv::test_support::Ending ending = answers::finish_cleanly(*conversation);
  long calls = 0;
  if (ending.report) {
    if (const JsonValue* counts = member(*ending.report, "calls")) {
      for (const auto& entry : *counts->as_object()) {
        if (entry.first.rfind("dbus:", 0) == 0) calls += static_cast<long>(*entry.second.as_int());
      }
    }
  }
  EXPECT_LE(calls, 2 * kRequestCallLimit + 100);  // two requests, each within its limit
}

// Answers read in bulk are hostile input too. A toolkit that answers GetAll and the window's
// Collection queries truly has its buttons' roles read in bulk, not one by one; one whose
// answers name another application, fill the count asked for, name an object the query of all
// did not, or are no list, has its answers left unused, and every role is read alone. A property
// that GetAll names twice counts as it first came, as its own read answers it. The snapshot is
// the same in every case.
TEST_F(HostileTest, AnswersReadInBulkAreUsedOnlyWhenTheyHold) {
  if (!start_desktop()) return;
  const struct {
    const char* behaviour;
    long role_reads;  // GetRole calls the snapshot makes
    long queries;     // Collection queries it makes
  } cases[] = {
      {"bulk", 1, 16},     {"twice-named", 1, 16},   {"bulk-elsewhere", 4, 1},
      {"bulk-full", 4, 1}, {"bulk-stranger", 4, 16}, {"bulk-no-list", 4, 1},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.behaviour);
    std::unique_ptr<Conversation> conversation =
        converse_with_app(std::string("bulk-") + entry.behaviour, entry.behaviour, "own");
    ASSERT_NE(conversation, nullptr);
    const JsonValue snapshot = answers::ok(*conversation, kiv::test_support::snapshot_line("s1"));
    EXPECT_EQ(answers::names_of(snapshot),
              (std::vector<std::string>{"Hostile", "One", "Two", "Three"}));
    std::vector<std::string> roles;
    for (const JsonValue& node : answers::nodes_of(snapshot)) {
      const std::string* role = string_member(node, "role");
      roles.push_back(role != nullptr ? *role : "(none)");
    }
    EXPECT_EQ(roles, (std::vector<std::string>{"AXWindow", "AXButton", "AXButton", "AXButton"}));
    const kiv::test_support::Ending ending = answers::finish_cleanly(*conversation);
    ASSERT_TRUE(ending.report);
    EXPECT_EQ(kiv::test_support::report_calls(*ending.report, "dbus:GetRole"), entry.role_reads);
    EXPECT_EQ(kiv::test_support::report_calls(*ending.report, "dbus:GetMatches"), entry.queries);
    EXPECT_GT(kiv::test_support::report_calls(*ending.report, "dbus:GetAll"), 0);
  }
}

// One element's bad answer costs that element only: the rest of the tree is read over the bus,
// the application is not taken for hung, and a press is never sent twice.
TEST_F(HostileTest, ABadElementCostsOnlyItself) {
  if (!start_desktop()) return;
  // The name of "Two" is not UTF-8 over the direct connection (libdbus drops it): the snapshot
  // is whole, "Two" named by the bus. Bound: the walk of a small tree.
  {
    std::unique_ptr<Conversation> conversation = converse_with_app("bad-name", "bad-name", "own");
    ASSERT_NE(conversation, nullptr);
    const Timed snapshot =
        timed_request(*conversation, kiv::test_support::snapshot_line("s1"), 30, "bad_name");
    EXPECT_EQ(code_of(snapshot), "ok");
    EXPECT_LT(snapshot.seconds, kSlackSeconds);
    if (snapshot.response) {
      EXPECT_EQ(answers::names_of(*snapshot.response),
                (std::vector<std::string>{"Hostile", "One", "Two, over the bus", "Three"}));
    }
    answers::finish_cleanly(*conversation);
    EXPECT_EQ(logged(path("bad-name.log"), {"direct Get /org/a11y/atspi/accessible/3 Name"}), 1);
  }
  // The name of "Two" is 32 MB long, eight times the longest message a connection takes: "Two"
  // has no name, what came before it is whole, and the program's peak memory stays far below the
  // name's size. The name is not larger so that the bus passes it on well within a call's bound
  // on a loaded machine too: an application that lets a call time out is not waited for, for a
  // second, and the window then cannot be observed again.
  {
    std::unique_ptr<Conversation> conversation = converse_with_app("huge-name", "huge-name", "own");
    ASSERT_NE(conversation, nullptr);
    const Timed snapshot =
        timed_request(*conversation, kiv::test_support::snapshot_line("s1"), 60, "huge_name");
    EXPECT_EQ(code_of(snapshot), "ok");
    if (snapshot.response) {
      std::vector<std::string> names = answers::names_of(*snapshot.response);
      names.resize(std::min<std::size_t>(names.size(), 3));
      EXPECT_EQ(names, (std::vector<std::string>{"Hostile", "One", "(none)"}));
    }
    const long peak = peak_memory_bytes(conversation->process().pid());
    RecordProperty("peak_memory_bytes_with_a_32_MB_name", std::to_string(peak));
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kPeakMemoryBytes);
    answers::finish_cleanly(*conversation);
  }
  // A press whose direct connection drops is reported lost, and sent once only.
  {
    std::unique_ptr<Conversation> conversation =
        converse_with_app("press-drops", "press-drops", "own");
    ASSERT_NE(conversation, nullptr);
    const std::optional<JsonValue> snapshot =
        conversation->request(kiv::test_support::snapshot_line("s1"));
    ASSERT_TRUE(snapshot);
    const std::string two =
        answers::handle_of(answers::nodes_of(*snapshot), "AXButton", std::string("Two"));
    EXPECT_EQ(answers::outcome(*conversation, kiv::test_support::press_line("p1", two)), "lost");
    answers::finish_cleanly(*conversation);
    EXPECT_EQ(logged(path("press-drops.log"), {"DoAction"}), 1);
    EXPECT_EQ(logged(path("press-drops.log"), {"direct DoAction"}), 1);
  }
  // An application without a direct connection (UnknownObject, as Qt answers) is asked once.
  {
    std::unique_ptr<Conversation> conversation = converse_with_app("no-direct", "plain", "none");
    ASSERT_NE(conversation, nullptr);
    for (const char* id : {"s1", "s2"}) {
      const std::optional<JsonValue> snapshot =
          conversation->request(kiv::test_support::snapshot_line(id));
      ASSERT_TRUE(snapshot);
      EXPECT_EQ(answers::nodes_of(*snapshot).size(), 4u);
    }
    answers::finish_cleanly(*conversation);
    // Once by this process (waiting for the window) and once by the program, for two snapshots.
    EXPECT_EQ(logged(path("no-direct.log"), {"GetApplicationBusAddress"}), 2);
  }
}

// A window title of 100 KB: the lister cuts it at 1024 bytes, on a character boundary.
TEST_F(HostileTest, TheListerCutsALongTitleOnACharacterBoundary) {
  if (!start_desktop()) return;
  const pid_t app = start_app("long-title", "long-title", "own");
  ASSERT_NE(app, 0);
  std::string why;
  std::optional<kiv::test_support::ChildProcess> lister = kiv::test_support::ChildProcess::start(
      KIV_ATSPI_LISTER_PATH, {"--pid", std::to_string(app)}, {}, &why);
  ASSERT_TRUE(lister) << why;
  const std::vector<atspi_bridge::testing::ListedWindow> windows =
      atspi_bridge::testing::parse_listing(lister->read_output_to_end());
  EXPECT_EQ(lister->wait().code, 0);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].title, "Hostile");
  std::string expected;
  while (expected.size() + 2 <= 1024) expected += "\u00e4";
  EXPECT_EQ(windows[1].title, expected + "\u2026");
}

// A bus named by the X root window that claims the real application's pid. Where the session's
// bus launcher names the real bus, the X root window is not read: the press reaches the real
// application, and the impostor is never spoken to.
TEST_F(HostileTest, AnImpostorBusOnTheXRootWindowIsNotReadWhereTheSessionNamesTheBus) {
  if (!start_desktop()) return;
  const pid_t real = start_app("real", "plain", "own");
  ASSERT_NE(real, 0);
  const pid_t impostor =
      start_server("impostor", {"fake-bus", path("impostor"), std::to_string(real), "hello"});
  ASSERT_NE(impostor, 0);
  ASSERT_TRUE(desktop_->set_root_property("AT_SPI_BUS", "unix:path=" + path("impostor.bus")));
  std::unique_ptr<Conversation> conversation = converse(real, kHostileWindow);
  ASSERT_NE(conversation, nullptr);
  const std::optional<JsonValue> snapshot =
      conversation->request(kiv::test_support::snapshot_line("s1"));
  ASSERT_TRUE(snapshot);
  const std::string one =
      answers::handle_of(answers::nodes_of(*snapshot), "AXButton", std::string("One"));
  EXPECT_EQ(answers::outcome(*conversation, kiv::test_support::press_line("p1", one)),
            "dispatched");
  answers::finish_cleanly(*conversation);
  EXPECT_EQ(logged(path("real.log"), {"DoAction /org/a11y/atspi/accessible/2"}), 1);
  EXPECT_EQ(logged(path("impostor.log"), {"fake"}), 0);
}

// Where the X root window is read (the session names no bus), a bus there that runs as another
// user is refused before anything is said to it. Needs root, to run the impostor as another user.
TEST_F(HostileTest, AnImpostorBusOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a bus as another user needs root";
  if (!start_desktop(DesktopOptions{false})) return;
  std::string dir = "/tmp/kiv-impostor-XXXXXX";
  ASSERT_NE(::mkdtemp(&dir[0]), nullptr);
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  const pid_t impostor =
      start_server("impostor", {"fake-bus", dir + "/impostor", "4242", "hello", "nobody"});
  ASSERT_NE(impostor, 0);
  ASSERT_TRUE(desktop_->set_root_property("AT_SPI_BUS", "unix:path=" + dir + "/impostor.bus"));
  std::unique_ptr<Conversation> conversation = converse(4242, kHostileWindow);
  ASSERT_NE(conversation, nullptr);
  const Timed snapshot =
      timed_request(*conversation, kiv::test_support::snapshot_line("s1"), 30, "impostor");
  EXPECT_EQ(code_of(snapshot), "computer_permission_required");
  EXPECT_LT(snapshot.seconds, kSlackSeconds);
  answers::finish_cleanly(*conversation);
  EXPECT_EQ(logged(dir + "/impostor.log", {"fake"}), 0);
  stop(impostor);
  for (const char* file : {"/impostor.log", "/impostor.bus"}) ::unlink((dir + file).c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
