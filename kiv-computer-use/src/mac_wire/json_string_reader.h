// Reading one JSON string, shared by the JSON reader and the request decoder's short path.
#ifndef KIV_MAC_WIRE_JSON_STRING_READER_H
#define KIV_MAC_WIRE_JSON_STRING_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json_reader.h"

namespace kiv::mac_wire {

// Entry: `pos` on the opening quotation mark of a string in `text`; exit: one past the closing
// one. Appends the string's bytes, escapes resolved, to `out`. On a refusal gives false with the
// reason (kUnexpectedEnd, kBadString or kBadUtf8) and `pos` where it was found. Never reads at or
// beyond text.size().
bool read_json_string(std::string_view text, std::size_t& pos, std::string& out,
                      JsonRefusal& refusal);

// The same from inside a string: `pos` on a byte at which plain_json_run_end() stopped, the bytes
// before it (after the opening quotation mark) already in `out`.
bool resume_json_string(std::string_view text, std::size_t& pos, std::string& out,
                        JsonRefusal& refusal);

// The end of the run of bytes from `at` that a string holds as they are (no quotation mark, no
// backslash, nothing below 0x20 or from 0x80): `at` itself when there is none. A string whose
// closing quotation mark is there holds exactly those bytes.
inline std::size_t plain_json_run_end(std::string_view text, std::size_t at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  while (text.size() - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    // A high bit for a byte of 0x80 or above, below 0x20, or equal to '"' or '\\'. A borrow of
    // the subtractions can mark a byte only after one marked for itself, so the lowest mark is
    // a byte that ends the run.
    const std::uint64_t low = word & ~kHighs;
    const std::uint64_t quote = low ^ ('"' * kOnes);
    const std::uint64_t backslash = low ^ ('\\' * kOnes);
    const std::uint64_t found = (word | (low - 0x20 * kOnes) | ((quote - kOnes) & ~quote) |
                                 ((backslash - kOnes) & ~backslash)) &
                                kHighs;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (found != 0) return at + static_cast<std::size_t>(__builtin_ctzll(found)) / 8;
#else
    if (found != 0) break;
#endif
    at += 8;
  }
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80) break;
    ++at;
  }
  return at;
}

}  // namespace kiv::mac_wire

#endif  // KIV_MAC_WIRE_JSON_STRING_READER_H
