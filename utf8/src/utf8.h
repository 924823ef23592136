// UTF-8: the one encoder and the one decoder of the program, and the length of a text in UTF-16
// code units. The JSON reader, the Core Foundation string conversions, the blank test for names and
// the text limit of a perform all use these; the stand-in has its own, since it knows nothing of
// the program.
#ifndef KIV_UTF8_UTF8_H
#define KIV_UTF8_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::utf8 {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the one to four bytes of `code_point`, which must be a Unicode scalar value (at most
// U+10FFFF, not a surrogate).
inline void append(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

struct Decoded {
  char32_t code_point;
  std::size_t length;  // bytes of the sequence; 0 when it is not well-formed
};

// Decodes the sequence that starts at `text[at]` (`at` < text.size()). Accepts exactly the
// well-formed sequences of Unicode's table 3-7: no overlong form, no surrogate, nothing above
// U+10FFFF, no sequence cut by the end of `text`. Reads nothing at or beyond text.size().
inline Decoded decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t code_point = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;   // no overlong forms
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    return Decoded{0, 0};
  }
  if (text.size() - at < length) return Decoded{0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte(at + i);
    const std::uint8_t low = i == 1 ? second_low : 0x80;
    const std::uint8_t high = i == 1 ? second_high : 0xBF;
    if (next < low || next > high) return Decoded{0, 0};
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return Decoded{code_point, length};
}

// The length of valid UTF-8 `text` in UTF-16 code units, counted in one pass over its bytes: 2 for
// each lead byte of a four-byte sequence, 1 for every other lead byte, 0 for continuation bytes.
// Stops once the count exceeds `cap`, so the result is exact up to `cap` and some value above `cap`
// beyond it.
inline std::size_t utf16_length_capped(std::string_view text, std::size_t cap) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte & 0xC0) == 0x80) continue;
    units += (byte & 0xF8) == 0xF0 ? 2 : 1;
    if (units > cap) break;
  }
  return units;
}

}  // namespace kiv::utf8

#endif  // KIV_UTF8_UTF8_H
