// Platform: what the serve loop asks of the session. Each operation runs to its end before the
// loop goes on and never touches the streams.
#ifndef KIV_MAC_WIRE_PLATFORM_H
#define KIV_MAC_WIRE_PLATFORM_H

#include <string>
#include <utility>

#include "error_code.h"
#include "json_value.h"
#include "request.h"

namespace kiv::mac_wire {

// A result value or one error code, never both.
class OperationResult {
 public:
  static OperationResult ok(JsonValue value) { return OperationResult(std::move(value)); }
  static OperationResult error(ErrorCode code) { return OperationResult(code); }

  bool is_error() const { return is_error_; }
  ErrorCode error_code() const { return code_; }
  const JsonValue& result() const { return value_; }
  JsonValue take_result() { return std::move(value_); }

 private:
  explicit OperationResult(JsonValue value) : value_(std::move(value)) {}
  explicit OperationResult(ErrorCode code) : is_error_(true), code_(code) {}

  bool is_error_ = false;
  ErrorCode code_ = ErrorCode::kActionInvalid;
  JsonValue value_;
};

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
