// Session: the native state bound to one process id and one window id for the life of the
// process — the element registry with its handles, and the element cache that keeps the
// registered elements retained by position. It implements the four operations of Platform.
#ifndef KIV_MAC_NATIVE_SESSION_H
#define KIV_MAC_NATIVE_SESSION_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ax/attribute_reads.h"
#include "ax/cache.h"
#include "mac_native/metadata.h"
#include "mac_native/reading.h"
#include "mac_wire/error_code.h"
#include "mac_wire/json_value.h"
#include "mac_wire/platform.h"
#include "mac_wire/request.h"

namespace kiv::mac_native {

// One registered element. Its position in the registry is its position in the cache.
struct Entry {
  std::optional<std::uint64_t> parent;  // none for position 0, the window element
  std::string handle;                   // 36-character lowercase UUID text
  std::optional<Metadata> metadata;     // as last recorded by a snapshot or inspect
};

class Session final : public mac_wire::Platform {
 public:
  // `read_path`: how each request reads the elements; the program gives the build's choice, a
  // test either.
  Session(std::int32_t pid, std::uint32_t window, platform_macos::ax::ElementCache cache,
          platform_macos::ax::ReadPath read_path);

  mac_wire::JsonValue human_input() override;
  mac_wire::OperationResult snapshot() override;
  mac_wire::OperationResult inspect(const std::string& handle) override;
  mac_wire::OperationResult perform(const std::string& handle,
                                    mac_wire::Operation operation) override;

 private:
  // Builds the registry from the walk of the bound window; none on success.
  std::optional<mac_wire::ErrorCode> initialize(Reading& reading);
  // The element's metadata by the session's read path, for one request.
  std::optional<Metadata> observe(AXUIElementRef element) const;
  // Position of the first entry whose handle has the same bytes.
  std::optional<std::size_t> find_entry(const std::string& handle) const;
  // The element object of the entry at `position`; `included[i]` tells whether position i may be
  // listed under "children".
  mac_wire::JsonValue wire(std::size_t position, const Metadata& observed,
                           const std::vector<bool>& included) const;
  // "pid" and "window" as every result object carries them.
  void add_pid_and_window(mac_wire::JsonValue& result) const;

  std::vector<Entry> entries_;
  // The positions of each position's children, ascending: the registry never changes once made,
  // so "children" lists are read from here instead of a scan of every entry for every element.
  std::vector<std::vector<std::size_t>> children_;
  platform_macos::ax::ElementCache cache_;
  std::int32_t pid_;
  std::uint32_t window_;
  platform_macos::ax::ReadPath read_path_;
  bool initialized_ = false;
};

}  // namespace kiv::mac_native

#endif  // KIV_MAC_NATIVE_SESSION_H
