// Which bus addresses the bridge connects to: one local socket entry, nothing else.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "local_address.h"

namespace {

using atspi_bridge::local_socket_address;

TEST(LocalAddress, OneUnixPathOrAbstractEntryIsTakenAsItIsParsed) {
  const struct {
    const char* address;
    const char* taken;
  } cases[] = {
      {"unix:path=/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
      {"unix:abstract=/tmp/dbus-Ab12,guid=0123456789abcdef0123456789abcdef",
       "unix:abstract=/tmp/dbus-Ab12,guid=0123456789abcdef0123456789abcdef"},
      {"unix:guid=0123456789abcdef0123456789abcdef,path=/tmp/a",
       "unix:path=/tmp/a,guid=0123456789abcdef0123456789abcdef"},
      // Escapes are read as libdbus reads them, and written again for libdbus.
      {"unix:path=/tmp/with%20space%2ccomma", "unix:path=/tmp/with%20space%2ccomma"},
      {"unix:path=/tmp/%41", "unix:path=/tmp/A"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(local_socket_address(entry.address), std::optional<std::string>(entry.taken))
        << entry.address;
  }
}

TEST(LocalAddress, EverythingElseIsRefused) {
  for (const char* address : {
           // A second entry, whatever it is: libdbus would try it when the first fails.
           "unix:path=/nonexistent;unixexec:path=/bin/sh,argv1=-c,argv2=touch%20/tmp/x",
           "unix:path=/nonexistent;tcp:host=127.0.0.1,port=4000",
           "unix:path=/a;unix:path=/b",
           "unix:path=/a;",
           ";unix:path=/a",
           // Other transports.
           "tcp:host=127.0.0.1,port=4000",
           "nonce-tcp:host=127.0.0.1,port=4000,noncefile=/tmp/n",
           "unixexec:path=/bin/sh",
           "autolaunch:",
           "launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET",
           "systemd:",
           // A unix entry with other keys, both socket keys, neither, or an empty one.
           "unix:path=/tmp/a,tmpdir=/tmp",
           "unix:tmpdir=/tmp",
           "unix:dir=/tmp",
           "unix:runtime=yes",
           "unix:path=/tmp/a,abstract=b",
           "unix:path=/tmp/a,path=/tmp/b",
           "unix:path=",
           "unix:abstract=,guid=0123456789abcdef0123456789abcdef",
           "unix:path=/tmp/a,guid=",
           "unix:",
           // Not an address at all.
           "",
           "unix",
           "/tmp/socket",
           "unix:path=/tmp/a,",
           "unix:path=/tmp/%zz",
       }) {
    EXPECT_EQ(local_socket_address(address), std::nullopt) << address;
  }
  EXPECT_EQ(local_socket_address(std::string("unix:path=/tmp/a\0b", 18)), std::nullopt);
}

}  // namespace
