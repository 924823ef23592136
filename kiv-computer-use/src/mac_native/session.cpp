/*
 * Sets up a session for one process and window, and supplies the steps its requests share:
 * observing an element, finding a handle's position and labelling a result.
 */
#include "mac_native/session.h"

#include <utility>

#include "mac_native/human_input.h"

namespace kiv::mac_native {

Session::Session(std::int32_t pid, std::uint32_t window, platform_macos::ax::ElementCache cache,
                 platform_macos::ax::ReadPath read_path)
    : cache_(std::move(cache)), pid_(pid), window_(window), read_path_(read_path) {}

std::optional<Metadata> Session::observe(AXUIElementRef element) const {
  Reading reading(pid_, window_, read_path_);
  return metadata(element, reading);
}

std::optional<std::size_t> Session::find_entry(const std::string& handle) const {
  // Handles match byte for byte, so an upper-case copy is not found; an empty registry gives none.
  for (std::size_t position = 0; position < entries_.size(); ++position) {
    if (entries_[position].handle == handle) return position;
  }
  return std::nullopt;
}

void Session::add_pid_and_window(mac_wire::JsonValue& result) const {
  result.add_member("pid", mac_wire::JsonValue::integer(pid_));
  // The pid is a JSON number but the window id is decimal text: window 42 becomes "42".
  result.add_member("window", mac_wire::JsonValue::string(std::to_string(window_)));
}

mac_wire::JsonValue Session::human_input() { return read_human_input(); }

}  // namespace kiv::mac_native
