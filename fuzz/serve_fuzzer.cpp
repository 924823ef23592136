// Runs the serve loop over arbitrary input with the fake platform. Every response must be one
// line of JSON with the shape of a response and a valid request id, flushed once, and the answer
// to "close" (the only empty result the fake gives by default) must be the last one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mac_wire/json_reader.h"
#include "mac_wire/request_id.h"
#include "mac_wire/serve.h"
#include "test_support/fake_platform.h"
#include "test_support/memory_streams.h"

namespace {

using namespace kiv::mac_wire;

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
  kiv::test_support::FakePlatform platform;
  kiv::test_support::StringReader input(std::string(reinterpret_cast<const char*>(data), size));
  kiv::test_support::RecordingWriter output;
  serve(platform, input, output);

  const std::string& text = output.text();
  if (input.bytes_taken() > size) std::abort();
  std::size_t lines = 0;
  std::size_t start = 0;
  bool closed = false;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) std::abort();  // every response ends in a line feed
    if (closed) std::abort();                    // nothing is answered after "close"
    const JsonReadResult read = read_json(std::string_view(text).substr(start, end - start));
    if (!read.value || !is_response(*read.value, closed)) std::abort();
    ++lines;
    start = end + 1;
  }
  if (lines != output.flushes()) std::abort();
  return 0;
}
