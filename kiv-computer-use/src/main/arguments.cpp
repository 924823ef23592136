#include "arguments.h"

namespace kiv::program {
namespace {

enum class Sign { kPlusOnly, kPlusOrMinus };

struct Decimal {
  bool negative;
  std::uint64_t magnitude;
};

// Reads an optional sign then one or more ASCII digits, and nothing else. Gives nothing when the
// text deviates or its magnitude exceeds `max_magnitude`; the magnitude never wraps because the
// reading stops as soon as it passes the bound.
std::optional<Decimal> read_decimal(const std::string& text, Sign sign,
                                    std::uint64_t max_magnitude) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    if (negative && sign == Sign::kPlusOnly) return std::nullopt;
    ++at;
  }
  if (at == text.size()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > max_magnitude) return std::nullopt;
  }
  return Decimal{negative, magnitude};
}

std::optional<std::int32_t> read_pid(const std::string& text) {
  // A signed 32-bit value: magnitudes up to 2147483648 for negative texts, 2147483647 otherwise.
  const std::optional<Decimal> decimal = read_decimal(text, Sign::kPlusOrMinus, 2147483648u);
  if (!decimal) return std::nullopt;
  if (decimal->negative) {
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(decimal->magnitude));
  }
  if (decimal->magnitude > 2147483647u) return std::nullopt;
  return static_cast<std::int32_t>(decimal->magnitude);
}

std::optional<std::uint32_t> read_window(const std::string& text) {
  const std::optional<Decimal> decimal = read_decimal(text, Sign::kPlusOnly, 4294967295u);
  if (!decimal) return std::nullopt;
  return static_cast<std::uint32_t>(decimal->magnitude);
}

}  // namespace

std::optional<Arguments> arguments(const std::vector<std::string>& args) {
  if (args.size() != 5) return std::nullopt;
  if (args[0] != "--stdio" || args[1] != "--pid" || args[3] != "--window") return std::nullopt;
  const std::optional<std::int32_t> pid = read_pid(args[2]);
  if (!pid) return std::nullopt;
  const std::optional<std::uint32_t> window = read_window(args[4]);
  if (!window) return std::nullopt;
  if (*pid <= 0 || *window == 0) return std::nullopt;
  return Arguments{*pid, *window};
}

}  // namespace kiv::program
