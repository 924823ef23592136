// UTF-8 and UTF-16 conversion for the stand-in's strings, which are UTF-16 inside.
#ifndef MACSIM_CF_UTF_H
#define MACSIM_CF_UTF_H

#include <cstddef>
#include <string>

namespace macsim::cf {

// Strict: false for any byte sequence that is not well-formed UTF-8 (overlong forms, encoded
// surrogates, code points above U+10FFFF, cut sequences). An embedded NUL is an ordinary character.
bool utf8_to_utf16(const unsigned char* bytes, std::size_t size, std::u16string* out);

// Lossy: an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(const std::u16string& text);

}  // namespace macsim::cf

#endif  // MACSIM_CF_UTF_H
