// A ByteWriter that collects what is written into a string: how the writer produces JSON text as a
// string.
#ifndef KIV_MAC_WIRE_STRING_WRITER_H
#define KIV_MAC_WIRE_STRING_WRITER_H

#include <string>
#include <string_view>
#include <utility>

#include "byte_stream.h"

namespace kiv::mac_wire {

class StringWriter final : public ByteWriter {
 public:
  bool write(std::string_view bytes) override {
    text_.append(bytes.data(), bytes.size());
    return true;
  }
  bool flush() override { return true; }

  const std::string& text() const { return text_; }
  std::string take_text() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_STRING_WRITER_H
