// Answers on a bus are taken only from the connection a call went to: on the accessibility bus any
// application may send any message, an answer to a call it never saw among them.
#include "exchange.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "connection.h"
#include "request_context.h"
#include "test_support/child_process.h"
#include "test_support/temp_dir.h"

namespace {

using atspi_bridge::Exchange;
using atspi_bridge::Message;
using atspi_bridge::Reply;
using kiv::test_support::ChildProcess;
using kiv::test_support::TempDir;

// The accessibility bus's policy: everything may be sent, received and owned, and a connection
// may wait for many answers at once.
constexpr char kConfig[] = R"(<busconfig>
  <type>accessibility</type>
  <auth>EXTERNAL</auth>
  <listen>unix:tmpdir=@DIR@</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
)";

// A plain client of the bus, as an application is.
DBusConnection* client(const std::string& address) {
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), nullptr);
  if (connection != nullptr && !dbus_bus_register(connection, nullptr)) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return nullptr;
  }
  return connection;
}

void close_client(DBusConnection* connection) {
  if (connection == nullptr) return;
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
}

Message role_answer(DBusMessage* to, const char* destination, dbus_uint32_t serial,
                    dbus_uint32_t role) {
  Message answer(to != nullptr ? dbus_message_new_method_return(to)
                               : dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
  if (to == nullptr) {
    dbus_message_set_destination(answer.get(), destination);
    dbus_message_set_reply_serial(answer.get(), serial);
  }
  dbus_message_append_args(answer.get(), DBUS_TYPE_UINT32, &role, DBUS_TYPE_INVALID);
  return answer;
}

// A private bus with the accessibility bus's policy.
class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* const kDaemon = "/usr/bin/dbus-daemon";
    if (::access(kDaemon, X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed (Debian: dbus)";
    std::string config = kConfig;
    config.replace(config.find("@DIR@"), 5, dir_.path());
    const std::string config_path = dir_.write_file("bus.conf", config);
    std::string error;
    std::optional<ChildProcess> started = ChildProcess::start(
        kDaemon, {"--nofork", "--config-file=" + config_path, "--print-address=1"}, {}, &error);
    ASSERT_TRUE(started) << error;
    daemon_.emplace(std::move(*started));
    std::optional<std::string> address = daemon_->read_line(10000);
    ASSERT_TRUE(address);
    address->pop_back();  // the line feed
    address_ = *address;
  }

  TempDir dir_;
  std::optional<ChildProcess> daemon_;
  std::string address_;
};

TEST_F(ExchangeTest, TakesAnAnswerOnlyFromTheConnectionTheCallWentTo) {
  atspi_bridge::Opened opened =
      atspi_bridge::open_connection(address_, atspi_bridge::Peer::kBus, std::nullopt);
  ASSERT_TRUE(opened.connection);
  DBusConnection* caller = opened.connection.get();
  DBusConnection* callee = client(address_);
  DBusConnection* forger = client(address_);
  ASSERT_TRUE(callee != nullptr && forger != nullptr);

  Message call(dbus_message_new_method_call(dbus_bus_get_unique_name(callee), "/object",
                                            "org.a11y.atspi.Accessible", "GetRole"));
  {
    Exchange exchange(caller);
    exchange.offer(Message(dbus_message_ref(call.get())), "GetRole", false);
    exchange.poll();  // the call goes out
    // Another application answers first, with the call's serial.
    Message forged = role_answer(nullptr, dbus_bus_get_unique_name(caller),
                                 dbus_message_get_serial(call.get()), 99);
    ASSERT_TRUE(dbus_connection_send(forger, forged.get(), nullptr));
    dbus_connection_flush(forger);
    // Then the application called.
    Message asked;
    for (int tries = 0; tries < 100 && !asked; ++tries) {
      dbus_connection_read_write(callee, 100);
      while (DBusMessage* arrived = dbus_connection_pop_message(callee)) {
        Message message(arrived);
        if (dbus_message_is_method_call(arrived, "org.a11y.atspi.Accessible", "GetRole")) {
          asked = std::move(message);
        }
      }
    }
    ASSERT_TRUE(asked);
    Message genuine = role_answer(asked.get(), nullptr, 0, 7);
    ASSERT_TRUE(dbus_connection_send(callee, genuine.get(), nullptr));
    dbus_connection_flush(callee);

    const std::vector<Reply> replies = exchange.finish();
    ASSERT_EQ(replies.size(), 1u);
    dbus_uint32_t role = 0;
    ASSERT_EQ(replies[0].error, kAXErrorSuccess);
    ASSERT_TRUE(dbus_message_get_args(replies[0].message.get(), nullptr, DBUS_TYPE_UINT32, &role,
                                      DBUS_TYPE_INVALID));
    EXPECT_EQ(role, 7u) << "the answer of another application was taken";
  }
  close_client(callee);
  close_client(forger);
}

// An application on the bus that answers its calls one after another, `each` apart, leaving the
// first unanswered when `ignores_first`; until `calls` are answered, or it is stopped.
class SerialApplication {
 public:
  SerialApplication(DBusConnection* connection, std::chrono::milliseconds each, int calls,
                    bool ignores_first)
      : thread_([this, connection, each, calls, ignores_first] {
          std::deque<Message> asked;
          bool first = ignores_first;
          int answered = 0;
          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
          while (answered < calls && !stopped_ && std::chrono::steady_clock::now() < give_up) {
            dbus_connection_read_write(connection, asked.empty() ? 50 : 0);
            while (DBusMessage* arrived = dbus_connection_pop_message(connection)) {
              Message message(arrived);
              if (dbus_message_get_type(arrived) != DBUS_MESSAGE_TYPE_METHOD_CALL) continue;
              if (first) {
                first = false;
                continue;
              }
              asked.push_back(std::move(message));
            }
            if (asked.empty()) continue;
            std::this_thread::sleep_for(each);
            Message answer = role_answer(asked.front().get(), nullptr, 0, 7);
            asked.pop_front();
            dbus_connection_send(connection, answer.get(), nullptr);
            dbus_connection_flush(connection);
            ++answered;
          }
        }) {}
  ~SerialApplication() {
    stopped_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stopped_{false};
  std::thread thread_;
};

// `calls` GetRole calls from the bridge's connection to the bus at `address` to an application
// there that answers as SerialApplication does, in one exchange within a request, and how long it
// took; none when a connection did not open.
std::vector<Reply> burst(const std::string& address, int calls, std::chrono::milliseconds each,
                         int answered, bool ignores_first, double* seconds) {
  atspi_bridge::Opened opened =
      atspi_bridge::open_connection(address, atspi_bridge::Peer::kBus, std::nullopt);
  DBusConnection* callee = client(address);
  std::vector<Reply> replies;
  if (opened.connection && callee != nullptr) {
    const SerialApplication application(callee, each, answered, ignores_first);
    const auto started = std::chrono::steady_clock::now();
    atspi_bridge::RequestContext::current().begin();
    {
      Exchange exchange(opened.connection.get());
      for (int i = 0; i < calls; ++i) {
        exchange.offer(
            Message(dbus_message_new_method_call(dbus_bus_get_unique_name(callee), "/object",
                                                 "org.a11y.atspi.Accessible", "GetRole")),
            "GetRole", false);
      }
      replies = exchange.finish();
    }
    atspi_bridge::RequestContext::current().end();
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  close_client(callee);
  return replies;
}

int count_timed_out(const std::vector<Reply>& replies) {
  int timed_out = 0;
  for (const Reply& reply : replies) timed_out += reply.timed_out ? 1 : 0;
  return timed_out;
}

// An application answers its calls one after another. A burst that takes it longer than one
// call's time-out to answer is waited for while the answers keep coming: the back of the burst is
// not given up on as if the application had hung.
TEST_F(ExchangeTest, WaitsForTheBackOfABurstWhileAnswersKeepComing) {
  constexpr int kCalls = 300;
  double seconds = 0;
  // 300 answers 8 ms apart: 2.4 s, past one call's time-out.
  const std::vector<Reply> replies =
      burst(address_, kCalls, std::chrono::milliseconds(8), kCalls, false, &seconds);
  ASSERT_EQ(replies.size(), static_cast<std::size_t>(kCalls));
  EXPECT_EQ(count_timed_out(replies), 0);
  int answered = 0;
  for (const Reply& reply : replies) answered += reply.error == kAXErrorSuccess ? 1 : 0;
  EXPECT_EQ(answered, kCalls);
}

// Answers that keep coming, slowly, to every call but one: the call never answered, and those
// still out, are given up on when the request's time is up, not while the answers last.
TEST_F(ExchangeTest, AnswersThatKeepComingHoldACallNoLongerThanTheRequestsTimeLimit) {
  constexpr int kCalls = 40;
  double seconds = 0;
  // 39 answers 400 ms apart would last 15.6 s.
  const std::vector<Reply> replies =
      burst(address_, kCalls, std::chrono::milliseconds(400), kCalls - 1, true, &seconds);
  ASSERT_EQ(replies.size(), static_cast<std::size_t>(kCalls));
  EXPECT_TRUE(replies[0].timed_out);
  EXPECT_GT(count_timed_out(replies), 1);
  const double limit = std::chrono::duration<double>(atspi_bridge::kRequestTimeLimit).count();
  EXPECT_GT(seconds, limit - 0.5);
  EXPECT_LT(seconds, limit + 1.5);
}

}  // namespace
