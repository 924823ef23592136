// Decodes arbitrary bytes as a request line. An accepted line must be strict JSON on its own, and
// the request it gives, written back in the usual object form, must decode to the same request: a
// decoder that lost or changed a text, or mistook one form for another, fails here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mac_wire/json_reader.h"
#include "mac_wire/json_writer.h"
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

JsonValue operation_object(const Operation& operation) {
  if (const SetString* set = std::get_if<SetString>(&operation)) {
    return JsonValue::object(
        {{"kind", JsonValue::string("set_string")},
         {"attribute", JsonValue::string(string_attribute_name(set->attribute))},
         {"text", JsonValue::string(set->text)}});
  }
  return JsonValue::object(
      {{"kind", JsonValue::string("action")}, {"action", JsonValue::string(kPressName)}});
}

// The usual form of `request`: {"op":…,"request":…} and the keys of its kind.
JsonValue usual_form(const Request& request) {
  static const char* const kOps[] = {"human_input", "snapshot", "inspect", "perform", "close"};
  JsonValue object = JsonValue::object({{"op", JsonValue::string(kOps[request.index()])},
                                        {"request", JsonValue::string(request_id(request))}});
  if (const Inspect* inspect = std::get_if<Inspect>(&request)) {
    object.add_member("handle", JsonValue::string(inspect->handle));
  }
  if (const Perform* perform = std::get_if<Perform>(&request)) {
    object.add_member("handle", JsonValue::string(perform->handle));
    object.add_member("operation", operation_object(perform->operation));
  }
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const DecodeResult decoded = decode_request(line);
  if (!decoded.request) {
    if (decoded.refusal == DecodeRefusal::kNone) std::abort();
    return 0;
  }
  if (decoded.refusal != DecodeRefusal::kNone) std::abort();
  if (!read_json(line).value) std::abort();
  if (const Perform* perform = std::get_if<Perform>(&*decoded.request)) {
    if (perform->operation.valueless_by_exception()) std::abort();
  }
  if (request_id(*decoded.request).size() > size) std::abort();  // ids are copies of line bytes

  const DecodeResult again = decode_request(write_json(usual_form(*decoded.request)) + "\n");
  if (!again.request || !same_request(*decoded.request, *again.request)) std::abort();
  return 0;
}
