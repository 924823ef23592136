#include "serve.h"

#include <string>
#include <utility>

#include "request_decoder.h"
#include "request_id.h"
#include "response.h"

namespace kiv::mac_wire {

namespace {

// Runs the request on the platform; "close" is answered here with the empty object.
OperationResult run_request(Platform& platform, Request& request) {
  if (std::get_if<HumanInput>(&request)) return platform.human_input();
  if (std::get_if<Snapshot>(&request)) return platform.snapshot();
  if (const Inspect* inspect = std::get_if<Inspect>(&request)) {
    return platform.inspect(inspect->handle);
  }
  if (Perform* perform = std::get_if<Perform>(&request)) {
    return platform.perform(perform->handle, std::move(perform->operation));
  }
  return JsonValue::object();
}

}  // namespace

void serve(Platform& platform, ByteReader& input, ByteWriter& output) {
  for (;;) {
    std::string line;  // a new buffer for every line
    if (input.read_until('\n', kLineReadLimit, line) != ReadStatus::kOk) return;
    if (line.empty()) return;                 // end of input
    if (line.size() > kMaxLineBytes) return;  // too long; the rest is never read
    if (line.back() != '\n') return;          // the input ended inside the line
    DecodeResult decoded = decode_request(line);
    if (!decoded.request) return;
    Request& request = *decoded.request;
    if (!is_valid_request_id(request_id(request))) return;  // before anything runs

    OperationResult result = run_request(platform, request);
    const bool closing = std::get_if<Close>(&request) != nullptr;
    const JsonValue response = make_response(request_id(request), std::move(result));
    if (!write_response_line(response, output)) return;
    if (closing) return;
  }
}

}  // namespace kiv::mac_wire
