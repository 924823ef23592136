// The serve loop's streams over memory, with counts that tests and the fuzz target check: a reader
// of a string given up front, and a writer that collects the text and counts its flushes.
#ifndef KIV_TEST_SUPPORT_MEMORY_STREAMS_H
#define KIV_TEST_SUPPORT_MEMORY_STREAMS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "mac_wire/byte_stream.h"
#include "mac_wire/string_writer.h"

namespace kiv::test_support {

class StringReader final : public mac_wire::ByteReader {
 public:
  explicit StringReader(std::string bytes) : bytes_(std::move(bytes)) {}

  mac_wire::ReadStatus read_until(char delimiter, std::size_t limit, std::string& out) override;

  std::size_t read_calls() const { return read_calls_; }
  std::size_t bytes_taken() const { return position_; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
  std::size_t read_calls_ = 0;
};

class RecordingWriter final : public mac_wire::ByteWriter {
 public:
  bool write(std::string_view bytes) override { return text_.write(bytes); }
  bool flush() override {
    ++flushes_;
    return true;
  }

  const std::string& text() const { return text_.text(); }
  std::size_t flushes() const { return flushes_; }

 private:
  mac_wire::StringWriter text_;
  std::size_t flushes_ = 0;
};

}  // namespace kiv::test_support

#endif  // KIV_TEST_SUPPORT_MEMORY_STREAMS_H
