// The serve loop: reads one request line at a time, decodes it, checks its id, runs it on the
// platform and writes one response line, until the conversation ends.
#ifndef KIV_MAC_WIRE_SERVE_H
#define KIV_MAC_WIRE_SERVE_H

#include <cstddef>

#include "byte_stream.h"
#include "platform.h"

namespace kiv::mac_wire {

// Bytes of an accepted line, its line feed included, at most.
inline constexpr std::size_t kMaxLineBytes = 16384;
// Bytes taken from the input for one line, at most: one more than an accepted line may hold, so
// that a line that needs them all is known to be too long.
inline constexpr std::size_t kLineReadLimit = kMaxLineBytes + 1;

// Returns when the input ends or fails, a line is too long, unterminated, refused or carries an
// invalid request id, a write or flush fails, or after the answer to "close" has been flushed.
void serve(Platform& platform, ByteReader& input, ByteWriter& output);

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_SERVE_H
