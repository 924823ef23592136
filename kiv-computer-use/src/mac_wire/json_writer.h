// The JSON writer: compact text, object members sorted by their keys' unsigned bytes at every
// depth, strings escaped minimally, integers in plain decimal, floats as the shortest digits that
// read back as the same double ("20.0", "0.00001", "1e+16", "1.5e-7"), non-finite floats as null.
#ifndef KIV_MAC_WIRE_JSON_WRITER_H
#define KIV_MAC_WIRE_JSON_WRITER_H

#include <string>

#include "byte_stream.h"
#include "json_value.h"

namespace kiv::mac_wire {

// Writes `value` piece by piece to `output`, without a line feed and without flushing. Returns
// false as soon as a write fails; what was written until then stays written.
bool write_json(const JsonValue& value, ByteWriter& output);

// The same text as a string.
std::string write_json(const JsonValue& value);

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_JSON_WRITER_H
