#include "json_reader.h"

#include <double-conversion/string-to-double.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "utf8.h"

namespace kiv::mac_wire {

namespace {

// Room made for a container's first elements or members at once: a request's objects have at most
// four keys, so each takes one allocation.
constexpr std::size_t kFirstCapacity = 4;

bool is_white_space(unsigned char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

int hex_digit_value(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// Recursive descent over one text. Every parse_* function is entered with pos_ on the first byte
// of its construct and leaves pos_ one past its last byte; on a refusal it records the reason and
// returns false, and the caller gives up at once. No function reads at or beyond text_.size().
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  JsonReadResult run() {
    JsonReadResult result;
    JsonValue value;
    skip_white_space();
    if (!parse_value(0, value)) {
      result.refusal = refusal_;
      result.offset = pos_;
      return result;
    }
    skip_white_space();
    if (pos_ != text_.size()) {
      result.refusal = JsonRefusal::kTrailingContent;
      result.offset = pos_;
      return result;
    }
    result.value = std::move(value);
    return result;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }

  bool refuse(JsonRefusal reason) {
    refusal_ = reason;
    return false;
  }

  bool refuse_here() {
    return refuse(at_end() ? JsonRefusal::kUnexpectedEnd : JsonRefusal::kUnexpectedByte);
  }

  void skip_white_space() {
    while (!at_end() && is_white_space(peek())) ++pos_;
  }

  // Consumes `word` (a literal) or refuses at the first byte that differs.
  bool expect_word(std::string_view word) {
    for (const char expected : word) {
      if (at_end() || peek() != static_cast<unsigned char>(expected)) return refuse_here();
      ++pos_;
    }
    return true;
  }

  // Entry: pos_ on the first byte of a value (white space already skipped).
  bool parse_value(int depth, JsonValue& out) {
    if (at_end()) return refuse(JsonRefusal::kUnexpectedEnd);
    switch (peek()) {
      case '{':
        return parse_object(depth + 1, out);
      case '[':
        return parse_array(depth + 1, out);
      case '"': {
        std::string text;
        if (!parse_string(text)) return false;
        out = JsonValue::string(std::move(text));
        return true;
      }
      case 't':
        if (!expect_word("true")) return false;
        out = JsonValue::boolean(true);
        return true;
      case 'f':
        if (!expect_word("false")) return false;
        out = JsonValue::boolean(false);
        return true;
      case 'n':
        if (!expect_word("null")) return false;
        out = JsonValue::null();
        return true;
      default:
        if (peek() == '-' || is_digit(peek())) return parse_number(out);
        return refuse(JsonRefusal::kUnexpectedByte);
    }
  }

  // Entry: pos_ on the opening '[' or '{' of a container at `depth`; exit: one past its `close`.
  // Calls `item` once for each element or member, with pos_ on its first byte (white space
  // skipped); `item` reads it or refuses it.
  template <typename Item>
  bool parse_items(int depth, char close, Item item) {
    if (depth > kMaxJsonDepth) return refuse(JsonRefusal::kTooDeep);
    ++pos_;
    skip_white_space();
    if (!at_end() && peek() == static_cast<unsigned char>(close)) {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_white_space();
      if (!item()) return false;
      skip_white_space();
      if (at_end()) return refuse(JsonRefusal::kUnexpectedEnd);
      const unsigned char byte = peek();
      if (byte != ',' && byte != static_cast<unsigned char>(close)) {
        return refuse(JsonRefusal::kUnexpectedByte);
      }
      ++pos_;
      if (byte != ',') return true;
    }
  }

  // Entry: pos_ on '['. `depth` counts this array.
  bool parse_array(int depth, JsonValue& out) {
    JsonArray elements;
    elements.reserve(kFirstCapacity);
    const bool read = parse_items(depth, ']', [&] {
      elements.emplace_back();
      return parse_value(depth, elements.back());
    });
    if (!read) return false;
    out = JsonValue::array(std::move(elements));
    return true;
  }

  // Entry: pos_ on '{'. `depth` counts this object.
  bool parse_object(int depth, JsonValue& out) {
    JsonObject members;
    members.reserve(kFirstCapacity);
    const bool read = parse_items(depth, '}', [&] {
      if (at_end() || peek() != '"') return refuse_here();
      members.emplace_back();
      if (!parse_string(members.back().first)) return false;
      skip_white_space();
      if (at_end() || peek() != ':') return refuse_here();
      ++pos_;
      skip_white_space();
      return parse_value(depth, members.back().second);
    });
    if (!read) return false;
    out = JsonValue::object(std::move(members));
    return true;
  }

  // Entry: pos_ on the opening quotation mark; exit: one past the closing one. Appends the
  // string's bytes, escapes resolved, to `out`.
  bool parse_string(std::string& out) {
    ++pos_;
    for (;;) {
      const std::size_t run_start = pos_;
      while (!at_end() && is_plain_string_byte(peek())) ++pos_;
      out.append(text_.data() + run_start, pos_ - run_start);
      if (at_end()) return refuse(JsonRefusal::kUnexpectedEnd);
      const unsigned char byte = peek();
      if (byte == '"') {
        ++pos_;
        return true;
      }
      if (byte < 0x20) return refuse(JsonRefusal::kBadString);
      if (byte == '\\') {
        if (!parse_escape(out)) return false;
      } else if (!parse_utf8_sequence(out)) {
        return false;
      }
    }
  }

  // A byte that a string holds as itself, with nothing to check: ASCII other than the quotation
  // mark, the backslash and the bytes below 0x20.
  static bool is_plain_string_byte(unsigned char byte) {
    return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
  }

  // Entry: pos_ on the backslash; exit: one past the escape (both halves of a surrogate pair).
  bool parse_escape(std::string& out) {
    ++pos_;
    if (at_end()) return refuse(JsonRefusal::kUnexpectedEnd);
    const unsigned char kind = peek();
    ++pos_;
    switch (kind) {
      case '"':
        out.push_back('"');
        return true;
      case '\\':
        out.push_back('\\');
        return true;
      case '/':
        out.push_back('/');
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u':
        break;
      default:
        --pos_;
        return refuse(JsonRefusal::kBadString);
    }
    std::uint32_t unit = 0;
    if (!parse_hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return refuse(JsonRefusal::kBadString);
    if (unit < 0xD800 || unit > 0xDBFF) {
      utf8::append(unit, out);
      return true;
    }
    // A high surrogate: the next six bytes must be "\u" and a low surrogate.
    if (text_.substr(pos_, 2) != "\\u") return refuse(JsonRefusal::kBadString);
    pos_ += 2;
    std::uint32_t low = 0;
    if (!parse_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return refuse(JsonRefusal::kBadString);
    utf8::append(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
    return true;
  }

  // Entry: pos_ on the first of four hexadecimal digits; exit: one past the fourth.
  bool parse_hex4(std::uint32_t& unit) {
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
  bool parse_utf8_sequence(std::string& out) {
    const std::size_t length = utf8::decode(text_, pos_).length;
    if (length == 0) return refuse(JsonRefusal::kBadUtf8);
    out.append(text_.data() + pos_, length);
    pos_ += length;
    return true;
  }

  // Entry: pos_ on '-' or a digit; exit: one past the number's last byte.
  bool parse_number(JsonValue& out) {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) ++pos_;
    if (at_end() || !is_digit(peek())) return refuse(JsonRefusal::kBadNumber);
    std::uint64_t magnitude = 0;
    bool fits = true;
    if (peek() == '0') {
      ++pos_;
    } else {
      while (!at_end() && is_digit(peek())) {
        const std::uint64_t digit = peek() - '0';
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) fits = false;
        if (fits) magnitude = magnitude * 10 + digit;
        ++pos_;
      }
    }
    bool plain_integer = true;
    if (!at_end() && peek() == '.') {
      plain_integer = false;
      ++pos_;
      if (at_end() || !is_digit(peek())) return refuse(JsonRefusal::kBadNumber);
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      plain_integer = false;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end() || !is_digit(peek())) return refuse(JsonRefusal::kBadNumber);
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    if (plain_integer && fits) {
      constexpr std::uint64_t kInt64Max =
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      if (!negative && magnitude <= kInt64Max) {
        out = JsonValue::integer(static_cast<std::int64_t>(magnitude));
        return true;
      }
      if (!negative) {
        out = JsonValue::unsigned_integer(magnitude);
        return true;
      }
      if (magnitude != 0 && magnitude <= kInt64Max + 1) {
        // -(magnitude - 1) - 1 stays inside int64 for magnitude 2^63 too.
        out = JsonValue::integer(-static_cast<std::int64_t>(magnitude - 1) - 1);
        return true;
      }
      // "-0" falls through and becomes -0.0.
    }
    const double_conversion::StringToDoubleConverter converter(
        double_conversion::StringToDoubleConverter::NO_FLAGS, 0.0,
        std::numeric_limits<double>::quiet_NaN(), nullptr, nullptr);
    const std::size_t length = pos_ - start;
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      return refuse(JsonRefusal::kBadNumber);  // beyond what the converter takes
    }
    int processed = 0;
    const double value =
        converter.StringToDouble(text_.data() + start, static_cast<int>(length), &processed);
    out = JsonValue::number(value);
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  JsonRefusal refusal_ = JsonRefusal::kNone;
};

}  // namespace

JsonReadResult read_json(std::string_view text) { return Parser(text).run(); }

}  // namespace kiv::mac_wire
