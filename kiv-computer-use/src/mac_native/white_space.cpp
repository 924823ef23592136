/*
 * Walks UTF-8 text one decoded code point at a time and stops at the first one that is not white
 * space.
 */
#include "mac_native/white_space.h"

#include <cstddef>

#include "utf8.h"

namespace kiv::mac_native {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_blank(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const utf8::Decoded decoded = utf8::decode(text, at);
    // Testing for length zero first also keeps the loop from standing still on a byte that does
    // not decode.
    if (decoded.length == 0 || !is_white_space(decoded.code_point)) return false;
    at += decoded.length;
  }
  return true;
}

}  // namespace kiv::mac_native
