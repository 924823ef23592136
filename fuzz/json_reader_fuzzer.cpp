// Reads arbitrary bytes as JSON; whatever is accepted must write out as JSON that reads back and
// writes out to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mac_wire/json_reader.h"
#include "mac_wire/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kiv::mac_wire;
  const JsonReadResult read =
      read_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read.value) {
    if (read.refusal == JsonRefusal::kNone || read.offset > size) std::abort();
    return 0;
  }
  const std::string written = write_json(*read.value);
  for (const char byte : written) {
    if (static_cast<unsigned char>(byte) < 0x20) std::abort();  // escapes leave no raw control
  }
  const JsonReadResult again = read_json(written);
  if (!again.value) std::abort();
  if (write_json(*again.value) != written) std::abort();
  return 0;
}
