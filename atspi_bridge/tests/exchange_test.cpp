// Answers on a bus are taken only from the connection a call went to: on the accessibility bus any
// application may send any message, an answer to a call it never saw among them.
#include "exchange.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "connection.h"
#include "test_support/child_process.h"
#include "test_support/temp_dir.h"

namespace {

using atspi_bridge::Exchange;
using atspi_bridge::Message;
using atspi_bridge::Reply;
using kiv::test_support::ChildProcess;
using kiv::test_support::TempDir;

// The accessibility bus's policy: everything may be sent, received and owned.
constexpr char kConfig[] = R"(<busconfig>
  <type>accessibility</type>
  <auth>EXTERNAL</auth>
  <listen>unix:tmpdir=@DIR@</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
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

TEST(Exchange, TakesAnAnswerOnlyFromTheConnectionTheCallWentTo) {
  const char* const kDaemon = "/usr/bin/dbus-daemon";
  if (::access(kDaemon, X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed (Debian: dbus)";
  TempDir dir;
  std::string config = kConfig;
  config.replace(config.find("@DIR@"), 5, dir.path());
  const std::string config_path = dir.write_file("bus.conf", config);
  std::string error;
  std::optional<ChildProcess> daemon = ChildProcess::start(
      kDaemon, {"--nofork", "--config-file=" + config_path, "--print-address=1"}, {}, &error);
  ASSERT_TRUE(daemon) << error;
  std::optional<std::string> address = daemon->read_line(10000);
  ASSERT_TRUE(address);
  address->pop_back();  // the line feed

  atspi_bridge::Opened opened =
      atspi_bridge::open_connection(*address, atspi_bridge::Peer::kBus, std::nullopt);
  ASSERT_TRUE(opened.connection);
  DBusConnection* caller = opened.connection.get();
  DBusConnection* callee = client(*address);
  DBusConnection* forger = client(*address);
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

}  // namespace
