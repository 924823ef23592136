#include "json_writer.h"

#include <double-conversion/double-to-string.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "string_writer.h"

namespace kiv::mac_wire {

namespace {

// Shortest digits; plain notation for decimal exponents -5 to 15, exponent notation with an
// explicit sign otherwise; a whole number keeps ".0".
const double_conversion::DoubleToStringConverter& float_converter() {
  static const double_conversion::DoubleToStringConverter converter(
      double_conversion::DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN |
          double_conversion::DoubleToStringConverter::EMIT_TRAILING_DECIMAL_POINT |
          double_conversion::DoubleToStringConverter::EMIT_TRAILING_ZERO_AFTER_POINT,
      nullptr, nullptr, 'e', -5, 16, 0, 0);
  return converter;
}

// The order of the keys: std::string's own, which compares the bytes as unsigned and puts a key
// that is a prefix of another first.
bool key_before(const JsonMember& a, const JsonMember& b) { return a.first < b.first; }

// Bytes that a string cannot hold as themselves: the quotation mark, the backslash and every byte
// below 0x20.
bool needs_escape(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

// A high bit in each byte of `word` that is below 0x20, '"' or '\\', and possibly (through a
// borrow) in a byte after one of 0x80 or above; never a byte missed.
std::uint64_t escape_marks(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  // Bytes of 0x80 and above are cleared first, and masked out at the end, so that the
  // subtractions cannot mark them.
  const std::uint64_t low = word & ~kHighs;
  const std::uint64_t below_space = (low - 0x20 * kOnes) & ~word;
  const std::uint64_t quote = low ^ ('"' * kOnes);
  const std::uint64_t backslash = low ^ ('\\' * kOnes);
  return (below_space | ((quote - kOnes) & ~quote & ~word) |
          ((backslash - kOnes) & ~backslash & ~word)) &
         kHighs;
}

// The number of bytes from `at` that need no escape, taken eight at a time; the last few are
// taken as one word too, filled up with a byte that needs none.
std::size_t plain_run(const char* at, const char* end) {
  const char* const start = at;
  while (at != end) {
    const std::size_t left = static_cast<std::size_t>(end - at);
    const std::size_t take = left < 8 ? left : 8;
    std::uint64_t word = 0x6161616161616161ull;  // "aaaaaaaa"
    std::memcpy(&word, at, take);
    if (escape_marks(word) != 0) {
      // A mark can also fall after a byte of 0x80 or above: the bytes are looked at one by one.
      for (std::size_t i = 0; i < take; ++i) {
        if (needs_escape(static_cast<unsigned char>(at[i])))
          return static_cast<std::size_t>(at + i - start);
      }
    }
    at += take;
  }
  return static_cast<std::size_t>(at - start);
}

// The escape of a byte for which needs_escape() holds.
std::string_view escape_for(unsigned char byte, char (&scratch)[6]) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default:
      break;
  }
  static const char kHex[] = "0123456789abcdef";
  scratch[0] = '\\';
  scratch[1] = 'u';
  scratch[2] = '0';
  scratch[3] = '0';
  scratch[4] = kHex[byte >> 4];
  scratch[5] = kHex[byte & 0x0F];
  return std::string_view(scratch, 6);
}

// The text of a float that is a whole number below 10^15, or a whole number of eighths below 2^44,
// in magnitude; otherwise an empty view. Such a value's exact decimal digits are the shortest that
// read back: a whole number below 2^53 differs by at least 1 from any number with fewer digits,
// and a fraction of eighths by at least 0.005, both more than half a unit in the last place. Its
// decimal exponent is below 15, so it takes plain notation. This gives the general path's text
// without its cost for what bounds mostly are.
std::string_view eighths(double number, char (&scratch)[32]) {
  const double magnitude = std::fabs(number);
  if (!(magnitude < 1e15)) return {};
  const double scaled = magnitude * 8.0;  // exact: a power of two
  const auto units = static_cast<std::uint64_t>(scaled);
  if (static_cast<double>(units) != scaled) return {};
  if (units % 8 != 0 && magnitude >= 17592186044416.0) return {};  // 2^44
  static constexpr std::string_view kFractions[] = {"0", "125", "25", "375",
                                                    "5", "625", "75", "875"};
  const std::string_view fraction = kFractions[units % 8];
  char* const end = scratch + sizeof scratch;
  char* begin = std::copy_backward(fraction.begin(), fraction.end(), end);
  *--begin = '.';
  std::uint64_t whole = units / 8;
  do {
    *--begin = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (std::signbit(number)) *--begin = '-';
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

class Writer {
 public:
  explicit Writer(ByteWriter& output) : output_(output) {}

  // Hands what is still buffered to the output; false when that write failed.
  bool finish() { return failed_ ? false : drain(); }

  bool value(const JsonValue& v) {
    switch (v.type()) {
      case JsonValue::Type::kNull:
        return put("null");
      case JsonValue::Type::kBool:
        return put(*v.as_bool() ? "true" : "false");
      case JsonValue::Type::kInt:
        return signed_integer(*v.as_int());
      case JsonValue::Type::kUint:
        return unsigned_integer(*v.as_uint(), false);
      case JsonValue::Type::kFloat:
        return floating(*v.as_float());
      case JsonValue::Type::kString:
        return string(*v.as_string());
      case JsonValue::Type::kArray:
        return array(*v.as_array());
      case JsonValue::Type::kObject:
        return object(*v.as_object());
    }
    return put("null");
  }

 private:
  // Collects bytes in the writer's own buffer and hands them to the output in pieces of its size,
  // so that the output sees a few large writes instead of one per token.
  bool put(std::string_view bytes) {
    if (bytes.size() <= sizeof buffer_ - used_) {
      std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return true;
    }
    if (failed_ || !drain()) return false;
    if (bytes.size() >= sizeof buffer_) return hand_over(bytes);
    std::memcpy(buffer_, bytes.data(), bytes.size());
    used_ = bytes.size();
    return true;
  }

  bool put(char byte) {
    if (used_ == sizeof buffer_ && (failed_ || !drain())) return false;
    buffer_[used_++] = byte;
    return true;
  }

  bool drain() {
    const std::size_t pending = used_;
    used_ = 0;
    return pending == 0 || hand_over(std::string_view(buffer_, pending));
  }

  bool hand_over(std::string_view bytes) {
    if (!output_.write(bytes)) failed_ = true;
    return !failed_;
  }

  bool signed_integer(std::int64_t number) {
    // The magnitude of INT64_MIN does not fit int64; take it in uint64.
    const std::uint64_t magnitude =
        number < 0 ? ~static_cast<std::uint64_t>(number) + 1 : static_cast<std::uint64_t>(number);
    return unsigned_integer(magnitude, number < 0);
  }

  bool unsigned_integer(std::uint64_t magnitude, bool negative) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* begin = end;
    do {
      *--begin = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--begin = '-';
    return put(std::string_view(begin, static_cast<std::size_t>(end - begin)));
  }

  bool floating(double number) {
    if (!std::isfinite(number)) return put("null");
    char scratch[32];
    const std::string_view fast = eighths(number, scratch);
    if (!fast.empty()) return put(fast);
    char buffer[64];
    double_conversion::StringBuilder builder(buffer, sizeof buffer);
    float_converter().ToShortest(number, &builder);
    const int length = builder.position();
    return put(std::string_view(builder.Finalize(), static_cast<std::size_t>(length)));
  }

  bool string(const std::string& text) {
    if (!put('"')) return false;
    const char* at = text.data();
    const char* const end = at + text.size();
    char scratch[6];
    while (at != end) {
      const std::size_t run = plain_run(at, end);
      if (run > 0 && !put(std::string_view(at, run))) return false;
      at += run;
      if (at == end) break;
      if (!put(escape_for(static_cast<unsigned char>(*at), scratch))) return false;
      ++at;
    }
    return put('"');
  }

  bool array(const JsonArray& elements) {
    if (!put('[')) return false;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0 && !put(',')) return false;
      if (!value(elements[i])) return false;
    }
    return put(']');
  }

  bool object(const JsonObject& members) {
    if (std::is_sorted(members.begin(), members.end(), key_before)) {
      return members_in_order(members.begin(), members.end());
    }
    std::vector<const JsonMember*> order;
    order.reserve(members.size());
    for (const JsonMember& member : members) order.push_back(&member);
    std::stable_sort(order.begin(), order.end(),
                     [](const JsonMember* a, const JsonMember* b) { return key_before(*a, *b); });
    return members_in_order(order.begin(), order.end());
  }

  static const JsonMember& deref(const JsonMember& member) { return member; }
  static const JsonMember& deref(const JsonMember* member) { return *member; }

  template <typename Iterator>
  bool members_in_order(Iterator begin, Iterator end) {
    if (!put('{')) return false;
    bool first = true;
    for (Iterator it = begin; it != end; ++it) {
      const JsonMember& member = deref(*it);
      if (!first && !put(',')) return false;
      first = false;
      if (!string(member.first) || !put(':') || !value(member.second)) return false;
    }
    return put('}');
  }

  ByteWriter& output_;
  char buffer_[8192];
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace

bool write_json(const JsonValue& value, ByteWriter& output) {
  Writer writer(output);
  return writer.value(value) && writer.finish();
}

std::string write_json(const JsonValue& value) {
  StringWriter output;
  write_json(value, output);
  return output.take_text();
}

}  // namespace kiv::mac_wire
