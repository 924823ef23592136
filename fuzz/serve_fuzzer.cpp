// Runs the serve loop over arbitrary input with a fake platform. Every response must be one
// line of JSON with the shape of a response and a valid request id, flushed once, and the answer
// to "close" (the only empty result here) must be the last one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mac_wire/json_reader.h"
#include "mac_wire/memory_stream.h"
#include "mac_wire/platform.h"
#include "mac_wire/request_id.h"
#include "mac_wire/serve.h"

namespace {

using namespace kiv::mac_wire;

class FuzzPlatform final : public Platform {
 public:
  JsonValue human_input() override {
    JsonValue result = JsonValue::object();
    result.add_member("last_input_ms", JsonValue::number(1699999997500.0));
    return result;
  }
  OperationResult snapshot() override {
    JsonValue result = JsonValue::object();
    result.add_member("window", JsonValue::integer(1));
    result.add_member("pid", JsonValue::integer(4711));
    result.add_member("nodes", JsonValue::array());
    return OperationResult::ok(std::move(result));
  }
  OperationResult inspect(const std::string& handle) override {
    if (handle.size() % 2 == 0) return OperationResult::error(ErrorCode::kObservationStale);
    JsonValue result = JsonValue::object();
    result.add_member("handle", JsonValue::string(handle));
    return OperationResult::ok(std::move(result));
  }
  OperationResult perform(const std::string& handle, Operation operation) override {
    if (const SetString* set = std::get_if<SetString>(&operation)) {
      if (set->text.empty()) return OperationResult::error(ErrorCode::kActionInvalid);
    }
    JsonValue result = JsonValue::object();
    result.add_member("outcome", JsonValue::string(handle.empty() ? kOutcomeLost
                                                                  : kOutcomeDispatched));
    return OperationResult::ok(std::move(result));
  }
};

const JsonValue* member(const JsonObject& object, const char* key) {
  for (const JsonMember& m : object) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

// {"ok":true,"request":id,"result":value} or {"code":code,"ok":false,"request":id}, with a valid
// id. Sets `closing` for the empty result that only "close" gives.
bool is_response(const JsonValue& value, bool& closing) {
  const JsonObject* object = value.as_object();
  if (object == nullptr || object->size() != 3) return false;
  const JsonValue* ok = member(*object, "ok");
  const JsonValue* id = member(*object, "request");
  if (ok == nullptr || !ok->as_bool() || id == nullptr || !id->as_string()) return false;
  if (!is_valid_request_id(*id->as_string())) return false;
  if (!*ok->as_bool()) {
    const JsonValue* code = member(*object, "code");
    return code != nullptr && code->as_string() && code->as_string()->rfind("computer_", 0) == 0;
  }
  const JsonValue* result = member(*object, "result");
  if (result == nullptr || !result->as_object()) return false;
  closing = result->as_object()->empty();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzPlatform platform;
  StringReader input(std::string(reinterpret_cast<const char*>(data), size));
  StringWriter output;
  serve(platform, input, output);

  const std::string& text = output.text();
  if (input.bytes_taken() > size) std::abort();
  std::size_t lines = 0;
  std::size_t start = 0;
  bool closed = false;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) std::abort();  // every response ends in a line feed
    if (closed) std::abort();  // nothing is answered after "close"
    const JsonReadResult read = read_json(std::string_view(text).substr(start, end - start));
    if (!read.value || !is_response(*read.value, closed)) std::abort();
    ++lines;
    start = end + 1;
  }
  if (lines != output.flushes()) std::abort();
  return 0;
}
