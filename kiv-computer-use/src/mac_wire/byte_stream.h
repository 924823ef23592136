// The two stream roles of the serve loop: a buffered reader that takes bytes up to a delimiter
// with a limit, and a writer with an explicit flush.
#ifndef KIV_MAC_WIRE_BYTE_STREAM_H
#define KIV_MAC_WIRE_BYTE_STREAM_H

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv::mac_wire {

enum class ReadStatus {
  kOk,      // bytes (possibly none, at end of input) were appended
  kFailed,  // the underlying read failed; the appended bytes are not to be used
};

class ByteReader {
 public:
  virtual ~ByteReader() = default;

  // Appends to `out` the bytes up to and including the first `delimiter`, taking at most `limit`
  // bytes; stops earlier at the end of the input. Bytes after the delimiter (or after the limit)
  // stay buffered for the next call. Appending nothing with kOk means the input has ended.
  virtual ReadStatus read_until(char delimiter, std::size_t limit, std::string& out) = 0;
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;

  // Each returns false once the output has failed; a failed writer stays failed.
  virtual bool write(std::string_view bytes) = 0;
  virtual bool flush() = 0;
};

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_BYTE_STREAM_H
