// Decodes arbitrary bytes as a request line; an accepted line must be strict JSON on its own, and
// the usual form's short path must give exactly what the path through a JSON value gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mac_wire/json_reader.h"
#include "mac_wire/request_decoder.h"

namespace {

using namespace kiv::mac_wire;

bool same_operation(const Operation& a, const Operation& b) {
  if (a.index() != b.index()) return false;
  const SetString* x = std::get_if<SetString>(&a);
  const SetString* y = std::get_if<SetString>(&b);
  return x == nullptr || (x->attribute == y->attribute && x->text == y->text);
}

bool same_request(const Request& a, const Request& b) {
  if (a.index() != b.index() || request_id(a) != request_id(b)) return false;
  if (const Inspect* x = std::get_if<Inspect>(&a))
    return x->handle == std::get_if<Inspect>(&b)->handle;
  if (const Perform* x = std::get_if<Perform>(&a)) {
    const Perform* y = std::get_if<Perform>(&b);
    return x->handle == y->handle && same_operation(x->operation, y->operation);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const DecodeResult decoded = decode_request(line);
  const DecodeResult through_value = decode_request_through_value(line);
  if (decoded.request.has_value() != through_value.request.has_value()) std::abort();
  if (decoded.refusal != through_value.refusal) std::abort();
  if (!decoded.request) {
    if (decoded.refusal == DecodeRefusal::kNone) std::abort();
    return 0;
  }
  if (!same_request(*decoded.request, *through_value.request)) std::abort();
  if (!read_json(line).value) std::abort();
  if (const Perform* perform = std::get_if<Perform>(&*decoded.request)) {
    if (perform->operation.valueless_by_exception()) std::abort();
  }
  if (request_id(*decoded.request).size() > size) std::abort();  // ids are copies of line bytes
  return 0;
}
