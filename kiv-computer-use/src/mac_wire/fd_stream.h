// ByteReader and ByteWriter over file descriptors, with buffers of their own (no iostreams).
// A call interrupted by a signal is repeated; a partial write is continued.
#ifndef KIV_MAC_WIRE_FD_STREAM_H
#define KIV_MAC_WIRE_FD_STREAM_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "byte_stream.h"

namespace kiv::mac_wire {

// A buffer of bytes that is not zeroed when made: its pages are touched only as far as it is used,
// which keeps a short conversation's start cheap.
class ByteBuffer {
 public:
  explicit ByteBuffer(std::size_t size) : size_(size == 0 ? 1 : size), bytes_(new char[size_]) {}
  char* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

// Reads from `fd`, which it borrows (never closes). Once read() reported the end of input, no
// further read is attempted.
class FdReader final : public ByteReader {
 public:
  explicit FdReader(int fd, std::size_t buffer_size = std::size_t{64} * 1024);
  FdReader(const FdReader&) = delete;
  FdReader& operator=(const FdReader&) = delete;

  ReadStatus read_until(char delimiter, std::size_t limit, std::string& out) override;

 private:
  // Refills the empty buffer: false on failure; sets `at_end_` at the end of input.
  bool fill();

  int fd_;
  ByteBuffer buffer_;
  std::size_t begin_ = 0;  // first unconsumed byte
  std::size_t end_ = 0;    // one past the last buffered byte
  bool at_end_ = false;
};

// Writes to `fd`, which it borrows (never closes). Bytes are collected until the buffer is full
// or flush() is called.
class FdWriter final : public ByteWriter {
 public:
  explicit FdWriter(int fd, std::size_t buffer_size = std::size_t{64} * 1024);
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;

  bool write(std::string_view bytes) override;
  bool flush() override;

 private:
  // Writes all of `bytes` to the descriptor; false (and failed) when write() fails.
  bool write_all(const char* bytes, std::size_t size);

  int fd_;
  ByteBuffer buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_FD_STREAM_H
