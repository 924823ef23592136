// LD_PRELOAD=dbus_count_shim.so KIV_DBUS_COUNT=<file>: counts the method calls a process sends
// through libdbus's three send functions, in the first 8 bytes of <file> (made by the one who
// reads it, mapped shared), so that a benchmark can read the count between two requests of the
// process it drives. The same count for any client of libdbus: the program, or libatspi under
// pyatspi. A send function that libdbus calls from within another is counted once.
#define _GNU_SOURCE
#include <dbus/dbus.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

static _Atomic long* counter;
static _Thread_local int inside;

__attribute__((constructor)) static void map_counter(void) {
  const char* path = getenv("KIV_DBUS_COUNT");
  if (path == NULL) return;
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  void* mapped = mmap(NULL, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (mapped != MAP_FAILED) counter = mapped;
}

static void count(DBusMessage* message) {
  if (counter != NULL && inside == 1 && message != NULL &&
      dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
    atomic_fetch_add(counter, 1);
  }
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

dbus_bool_t dbus_connection_send(DBusConnection* connection, DBusMessage* message,
                                 dbus_uint32_t* serial) {
  static __typeof__(&dbus_connection_send) next;
  if (next == NULL) next = NEXT(dbus_connection_send);
  ++inside;
  count(message);
  const dbus_bool_t sent = next(connection, message, serial);
  --inside;
  return sent;
}

dbus_bool_t dbus_connection_send_with_reply(DBusConnection* connection, DBusMessage* message,
                                            DBusPendingCall** pending, int timeout) {
  static __typeof__(&dbus_connection_send_with_reply) next;
  if (next == NULL) next = NEXT(dbus_connection_send_with_reply);
  ++inside;
  count(message);
  const dbus_bool_t sent = next(connection, message, pending, timeout);
  --inside;
  return sent;
}

DBusMessage* dbus_connection_send_with_reply_and_block(DBusConnection* connection,
                                                       DBusMessage* message, int timeout,
                                                       DBusError* error) {
  static __typeof__(&dbus_connection_send_with_reply_and_block) next;
  if (next == NULL) next = NEXT(dbus_connection_send_with_reply_and_block);
  ++inside;
  count(message);
  DBusMessage* reply = next(connection, message, timeout, error);
  --inside;
  return reply;
}
