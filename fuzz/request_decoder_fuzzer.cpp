// Decodes arbitrary bytes as a request line; an accepted line must be strict JSON on its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mac_wire/json_reader.h"
#include "mac_wire/request_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kiv::mac_wire;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const DecodeResult decoded = decode_request(line);
  if (!decoded.request) {
    if (decoded.refusal == DecodeRefusal::kNone) std::abort();
    return 0;
  }
  if (!read_json(line).value) std::abort();
  if (const Perform* perform = std::get_if<Perform>(&*decoded.request)) {
    if (perform->operation.valueless_by_exception()) std::abort();
  }
  if (request_id(*decoded.request).size() > size) std::abort();  // ids are copies of line bytes
  return 0;
}
