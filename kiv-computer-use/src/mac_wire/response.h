// The response object: {"ok":true,"request":id,"result":value} for a result, or
// {"code":code,"ok":false,"request":id} for an error code.
#ifndef KIV_MAC_WIRE_RESPONSE_H
#define KIV_MAC_WIRE_RESPONSE_H

#include <string>

#include "byte_stream.h"
#include "json_value.h"
#include "platform.h"

namespace kiv::mac_wire {

// Takes the result's value over.
JsonValue make_response(std::string request_id, OperationResult result);

// Writes the response's JSON text and one line feed, then flushes once. False when a write or the
// flush failed.
bool write_response_line(const JsonValue& response, ByteWriter& output);

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_RESPONSE_H
