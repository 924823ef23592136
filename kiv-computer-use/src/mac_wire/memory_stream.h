// ByteReader and ByteWriter over memory: the input is a string given up front, the output is
// collected into a string. Used for writing JSON to a string and by tests, fuzzers and benchmarks.
#ifndef KIV_MAC_WIRE_MEMORY_STREAM_H
#define KIV_MAC_WIRE_MEMORY_STREAM_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "byte_stream.h"

namespace kiv::mac_wire {

class StringReader final : public ByteReader {
 public:
  explicit StringReader(std::string bytes) : bytes_(std::move(bytes)) {}

  ReadStatus read_until(char delimiter, std::size_t limit, std::string& out) override;

  std::size_t read_calls() const { return read_calls_; }
  std::size_t bytes_taken() const { return position_; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
  std::size_t read_calls_ = 0;
};

class StringWriter final : public ByteWriter {
 public:
  bool write(std::string_view bytes) override {
    text_.append(bytes.data(), bytes.size());
    return true;
  }
  bool flush() override {
    ++flushes_;
    return true;
  }

  const std::string& text() const { return text_; }
  std::string take_text() { return std::move(text_); }
  std::size_t flushes() const { return flushes_; }

 private:
  std::string text_;
  std::size_t flushes_ = 0;
};

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_MEMORY_STREAM_H
