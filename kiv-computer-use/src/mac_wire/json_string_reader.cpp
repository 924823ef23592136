#include "json_string_reader.h"

#include <cstdint>
#include <cstring>

#include "utf8.h"

namespace kiv::mac_wire {

namespace {

int hex_digit_value(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

class StringReader {
 public:
  StringReader(std::string_view text, std::size_t& pos, std::string& out, JsonRefusal& refusal)
      : text_(text), pos_(pos), out_(out), refusal_(refusal) {}

  bool read() {
    ++pos_;
    return resume();
  }

  // Entry: pos_ inside the string, on the byte that ended a run already appended.
  bool resume() {
    for (;;) {
      const std::size_t run_start = pos_;
      pos_ = plain_json_run_end(text_, pos_);
      out_.append(text_.data() + run_start, pos_ - run_start);
      if (at_end()) return refuse(JsonRefusal::kUnexpectedEnd);
      const unsigned char byte = peek();
      if (byte == '"') {
        ++pos_;
        return true;
      }
      if (byte < 0x20) return refuse(JsonRefusal::kBadString);
      if (byte == '\\') {
        if (!escape()) return false;
      } else if (!utf8_sequence()) {
        return false;
      }
    }
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }
  bool refuse(JsonRefusal reason) {
    refusal_ = reason;
    return false;
  }

  // Entry: pos_ on the backslash; exit: one past the escape (both halves of a surrogate pair).
  bool escape() {
    ++pos_;
    if (at_end()) return refuse(JsonRefusal::kUnexpectedEnd);
    const unsigned char kind = peek();
    ++pos_;
    switch (kind) {
      case '"':
        out_.push_back('"');
        return true;
      case '\\':
        out_.push_back('\\');
        return true;
      case '/':
        out_.push_back('/');
        return true;
      case 'b':
        out_.push_back('\b');
        return true;
      case 'f':
        out_.push_back('\f');
        return true;
      case 'n':
        out_.push_back('\n');
        return true;
      case 'r':
        out_.push_back('\r');
        return true;
      case 't':
        out_.push_back('\t');
        return true;
      case 'u':
        break;
      default:
        --pos_;
        return refuse(JsonRefusal::kBadString);
    }
    std::uint32_t unit = 0;
    if (!hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return refuse(JsonRefusal::kBadString);
    if (unit < 0xD800 || unit > 0xDBFF) {
      utf8::append(unit, out_);
      return true;
    }
    // A high surrogate: the next six bytes must be "\u" and a low surrogate.
    if (text_.substr(pos_, 2) != "\\u") return refuse(JsonRefusal::kBadString);
    pos_ += 2;
    std::uint32_t low = 0;
    if (!hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return refuse(JsonRefusal::kBadString);
    utf8::append(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out_);
    return true;
  }

  // Entry: pos_ on the first of four hexadecimal digits; exit: one past the fourth.
  bool hex4(std::uint32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return refuse(JsonRefusal::kUnexpectedEnd);
      const int digit = hex_digit_value(peek());
      if (digit < 0) return refuse(JsonRefusal::kBadString);
      unit = unit * 16 + static_cast<std::uint32_t>(digit);
      ++pos_;
    }
    return true;
  }

  // Entry: pos_ on a lead byte of 0x80 or above; exit: one past the whole sequence, which is
  // appended. Accepts exactly the well-formed sequences; a refusal leaves pos_ on the lead byte.
  bool utf8_sequence() {
    const std::size_t length = utf8::decode(text_, pos_).length;
    if (length == 0) return refuse(JsonRefusal::kBadUtf8);
    out_.append(text_.data() + pos_, length);
    pos_ += length;
    return true;
  }

  std::string_view text_;
  std::size_t& pos_;
  std::string& out_;
  JsonRefusal& refusal_;
};

}  // namespace

bool read_json_string(std::string_view text, std::size_t& pos, std::string& out,
                      JsonRefusal& refusal) {
  return StringReader(text, pos, out, refusal).read();
}

bool resume_json_string(std::string_view text, std::size_t& pos, std::string& out,
                        JsonRefusal& refusal) {
  return StringReader(text, pos, out, refusal).resume();
}

}  // namespace kiv::mac_wire
