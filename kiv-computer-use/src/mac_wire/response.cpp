/*
 * Turns the outcome of an operation into a response object and sends it as one line; serve() calls
 * the two functions in that order.
 */
#include "response.h"

#include <utility>

#include "error_code.h"
#include "json_writer.h"

namespace kiv::mac_wire {

JsonValue make_response(std::string request_id, OperationResult result) {
  JsonValue response = JsonValue::object();
  // Both branches add their members in alphabetical order, which the exact-text tests expect.
  if (const ErrorCode* code = std::get_if<ErrorCode>(&result)) {
    response.add_member("code", JsonValue::string(error_code_text(*code)));
    response.add_member("ok", JsonValue::boolean(false));
    response.add_member("request", JsonValue::string(std::move(request_id)));
  } else {
    response.add_member("ok", JsonValue::boolean(true));
    response.add_member("request", JsonValue::string(std::move(request_id)));
    response.add_member("result", std::move(*std::get_if<JsonValue>(&result)));
  }
  return response;
}

bool write_response_line(const JsonValue& response, ByteWriter& output) {
  // Stops at the first failure, so a failed write is never followed by a flush.
  return write_json(response, output) && output.write("\n") && output.flush();
}

}  // namespace kiv::mac_wire
