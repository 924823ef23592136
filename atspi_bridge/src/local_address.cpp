#include "local_address.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace atspi_bridge {

namespace {

struct Entries {
  DBusAddressEntry** list = nullptr;
  int count = 0;
  ~Entries() {
    if (list != nullptr) dbus_address_entries_free(list);
  }
};

// `value` escaped as an address value, or none when libdbus has no memory for it.
std::optional<std::string> escaped(const char* value) {
  std::unique_ptr<char, void (*)(void*)> text(dbus_address_escape_value(value), dbus_free);
  if (!text) return std::nullopt;
  return std::string(text.get());
}

}  // namespace

std::optional<std::string> local_socket_address(const std::string& address) {
  // libdbus's parser splits entries at every ';' and pairs at every ','; a value holds either
  // only escaped, so counting them in the text counts what the parser sees.
  if (address.find(';') != std::string::npos || address.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  Entries entries;
  DBusError error;
  dbus_error_init(&error);
  const bool parsed = dbus_parse_address(address.c_str(), &entries.list, &entries.count, &error);
  dbus_error_free(&error);
  if (!parsed || entries.count != 1) {
    return std::nullopt;
  }
  DBusAddressEntry* entry = entries.list[0];
  const char* method = dbus_address_entry_get_method(entry);
  if (method == nullptr || std::strcmp(method, "unix") != 0) {
    return std::nullopt;
  }
  const char* path = dbus_address_entry_get_value(entry, "path");
  const char* abstract = dbus_address_entry_get_value(entry, "abstract");
  const char* guid = dbus_address_entry_get_value(entry, "guid");
  if ((path == nullptr) == (abstract == nullptr)) {
    return std::nullopt;  // neither, or both
  }
  const char* key = path != nullptr ? "path" : "abstract";
  const char* socket = path != nullptr ? path : abstract;
  if (*socket == '\0' || (guid != nullptr && *guid == '\0')) {
    return std::nullopt;
  }
  // Every other key (tmpdir, dir, runtime, a second path) refuses: the pairs in the text must be
  // exactly the ones taken.
  const std::size_t colon = address.find(':');
  const std::size_t pairs =
      static_cast<std::size_t>(std::count(address.begin() + colon, address.end(), ',')) + 1;
  if (pairs != (guid != nullptr ? 2u : 1u)) {
    return std::nullopt;
  }
  const std::optional<std::string> socket_value = escaped(socket);
  const std::optional<std::string> guid_value =
      guid != nullptr ? escaped(guid) : std::optional<std::string>("");
  if (!socket_value || !guid_value) {
    return std::nullopt;
  }
  std::string checked = std::string("unix:") + key + "=" + *socket_value;
  if (guid != nullptr) checked += ",guid=" + *guid_value;
  return checked;
}

std::optional<std::string> socket_path_address(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  const std::optional<std::string> value = escaped(path.c_str());
  if (!value) {
    return std::nullopt;
  }
  return "unix:path=" + *value;
}

}  // namespace atspi_bridge
