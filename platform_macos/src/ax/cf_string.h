// Conversions between UTF-8 text and Core Foundation strings (UTF-16 inside).
#ifndef PLATFORM_MACOS_AX_CF_STRING_H
#define PLATFORM_MACOS_AX_CF_STRING_H

#include <string>
#include <string_view>

#include "cf_ref.h"

namespace platform_macos::ax {

// A string object holding exactly the characters of `utf8`, an embedded NUL and a leading U+FEFF
// included. It is made from UTF-16 units, which the platform keeps as they are; made from UTF-8
// bytes, it would lose a leading byte order mark. Every text here is valid UTF-8, and making the
// string fails only for lack of memory, so both faults abort the process.
CFRef<CFStringRef> make_cf_string(std::string_view utf8);

// Text read from a string object, up to a bound in UTF-16 code units.
struct BoundedText {
  std::string text;  // UTF-8; every unpaired surrogate became U+FFFD
  bool complete;     // the whole string fitted the bound and was valid UTF-16
};

// Copies at most `limit` UTF-16 code units of `string` (only those are copied) and converts them.
BoundedText read_cf_string(CFStringRef string, CFIndex limit);

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD and clears *valid.
std::string utf16_to_utf8(const UniChar* units, std::size_t count, bool* valid);

}  // namespace platform_macos::ax

#endif  // PLATFORM_MACOS_AX_CF_STRING_H
