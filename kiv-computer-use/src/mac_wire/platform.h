// Platform: what the serve loop asks of the session. Each operation runs to its end before the
// loop goes on and never touches the streams.
#ifndef KIV_MAC_WIRE_PLATFORM_H
#define KIV_MAC_WIRE_PLATFORM_H

#include <string>
#include <variant>

#include "error_code.h"
#include "json_value.h"
#include "request.h"

namespace kiv::mac_wire {

// A result value or one error code, never both.
using OperationResult = std::variant<JsonValue, ErrorCode>;

class Platform {
 public:
  virtual ~Platform() = default;
  virtual JsonValue human_input() = 0;
  virtual OperationResult snapshot() = 0;
  virtual OperationResult inspect(const std::string& handle) = 0;
  virtual OperationResult perform(const std::string& handle, Operation operation) = 0;
};

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_PLATFORM_H
