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

// Unsigned byte order; a key that is a prefix of another comes first.
bool key_less(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  return order != 0 ? order < 0 : a.size() < b.size();
}

// The escape of a byte that cannot be written as itself, or an empty view.
std::string_view escape_for(unsigned char byte, char (&scratch)[6]) {
  switch (byte) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: break;
  }
  if (byte >= 0x20) return {};
  static const char kHex[] = "0123456789abcdef";
  scratch[0] = '\\';
  scratch[1] = 'u';
  scratch[2] = '0';
  scratch[3] = '0';
  scratch[4] = kHex[byte >> 4];
  scratch[5] = kHex[byte & 0x0F];
  return std::string_view(scratch, 6);
}

class Writer {
 public:
  explicit Writer(ByteWriter& output) : output_(output) {}

  bool value(const JsonValue& v) {
    switch (v.type()) {
      case JsonValue::Type::kNull: return put("null");
      case JsonValue::Type::kBool: return put(*v.as_bool() ? "true" : "false");
      case JsonValue::Type::kInt: return signed_integer(*v.as_int());
      case JsonValue::Type::kUint: return unsigned_integer(*v.as_uint(), false);
      case JsonValue::Type::kFloat: return floating(*v.as_float());
      case JsonValue::Type::kString: return string(*v.as_string());
      case JsonValue::Type::kArray: return array(*v.as_array());
      case JsonValue::Type::kObject: return object(*v.as_object());
    }
    return put("null");
  }

 private:
  bool put(std::string_view bytes) { return output_.write(bytes); }

  bool signed_integer(std::int64_t number) {
    // The magnitude of INT64_MIN does not fit int64; take it in uint64.
    const std::uint64_t magnitude = number < 0 ? ~static_cast<std::uint64_t>(number) + 1
                                               : static_cast<std::uint64_t>(number);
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
    char buffer[64];
    double_conversion::StringBuilder builder(buffer, sizeof buffer);
    float_converter().ToShortest(number, &builder);
    const int length = builder.position();
    return put(std::string_view(builder.Finalize(), static_cast<std::size_t>(length)));
  }

  bool string(const std::string& text) {
    if (!put("\"")) return false;
    std::size_t run_start = 0;
    char scratch[6];
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::string_view escape = escape_for(static_cast<unsigned char>(text[i]), scratch);
      if (escape.empty()) continue;
      if (i > run_start && !put(std::string_view(text.data() + run_start, i - run_start))) {
        return false;
      }
      if (!put(escape)) return false;
      run_start = i + 1;
    }
    if (text.size() > run_start &&
        !put(std::string_view(text.data() + run_start, text.size() - run_start))) {
      return false;
    }
    return put("\"");
  }

  bool array(const JsonArray& elements) {
    if (!put("[")) return false;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0 && !put(",")) return false;
      if (!value(elements[i])) return false;
    }
    return put("]");
  }

  bool object(const JsonObject& members) {
    const bool sorted = std::is_sorted(
        members.begin(), members.end(),
        [](const JsonMember& a, const JsonMember& b) { return key_less(a.first, b.first); });
    if (sorted) return members_in_order(members.begin(), members.end());
    std::vector<const JsonMember*> order;
    order.reserve(members.size());
    for (const JsonMember& member : members) order.push_back(&member);
    std::stable_sort(order.begin(), order.end(), [](const JsonMember* a, const JsonMember* b) {
      return key_less(a->first, b->first);
    });
    return members_in_order(order.begin(), order.end());
  }

  static const JsonMember& deref(const JsonMember& member) { return member; }
  static const JsonMember& deref(const JsonMember* member) { return *member; }

  template <typename Iterator>
  bool members_in_order(Iterator begin, Iterator end) {
    if (!put("{")) return false;
    bool first = true;
    for (Iterator it = begin; it != end; ++it) {
      const JsonMember& member = deref(*it);
      if (!first && !put(",")) return false;
      first = false;
      if (!string(member.first) || !put(":") || !value(member.second)) return false;
    }
    return put("}");
  }

  ByteWriter& output_;
};

}  // namespace

bool write_json(const JsonValue& value, ByteWriter& output) { return Writer(output).value(value); }

std::string write_json(const JsonValue& value) {
  StringWriter output;
  write_json(value, output);
  return output.take_text();
}

}  // namespace kiv::mac_wire
