/*
 * Converts between UTF-8 and the UTF-16 units of Core Foundation strings, treating bad input
 * differently in each direction. Text going in must be valid, and the first undecodable byte
 * aborts. Text coming out is repaired and flagged instead, because a foreign string may be
 * malformed and the bound in read_cf_string can itself cut a surrogate pair.
 */
#include "cf_string.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "utf8.h"

namespace platform_macos::ax {

namespace {

bool is_high_surrogate(UniChar unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(UniChar unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One code point as one unit, or as a surrogate pair beyond the Basic Multilingual Plane.
void append_utf16(char32_t code_point, std::vector<UniChar>& units) {
  if (code_point < 0x10000) {
    units.push_back(static_cast<UniChar>(code_point));
    return;
  }
  // U+1F600 leaves the offset 0xF600: its upper bits 0x3D give 0xD83D, its low ten bits 0x200 give
  // 0xDE00.
  const char32_t offset = code_point - 0x10000;
  units.push_back(static_cast<UniChar>(0xD800 + (offset >> 10)));
  units.push_back(static_cast<UniChar>(0xDC00 + (offset & 0x3FF)));
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

CFRef<CFStringRef> make_cf_string(std::string_view utf8) {
  std::vector<UniChar> units;
  // Enough for any text: one to three bytes give one unit, four bytes give two.
  units.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const kiv::utf8::Decoded decoded = kiv::utf8::decode(utf8, at);
    if (decoded.length == 0) fail("make_cf_string: the text is not valid UTF-8");
    append_utf16(decoded.code_point, units);
    at += decoded.length;
  }
  CFStringRef string = CFStringCreateWithCharacters(kCFAllocatorDefault, units.data(),
                                                    static_cast<CFIndex>(units.size()));
  if (string == nullptr) fail("CFStringCreateWithCharacters failed");  // only for lack of memory
  return CFRef<CFStringRef>::adopt(string);
}

BoundedText read_cf_string(CFStringRef string, CFIndex limit) {
  const CFIndex length = CFStringGetLength(string);
  CFIndex count = length < limit ? length : limit;
  // A negative limit would turn into a huge vector size in the cast below.
  if (count < 0) {
    count = 0;
  }
  std::vector<UniChar> units(static_cast<std::size_t>(count));
  if (count > 0) {
    CFStringGetCharacters(string, CFRangeMake(0, count), units.data());
  }
  bool valid = true;
  std::string text = utf16_to_utf8(units.data(), units.size(), &valid);
  // Both tests are needed: the length tells of text beyond the limit, the flag of a broken string
  // that fitted.
  return BoundedText{std::move(text), length <= limit && valid};
}

std::string utf16_to_utf8(const UniChar* units, std::size_t count, bool* valid) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const UniChar unit = units[i];
    if (is_high_surrogate(unit)) {
      // The bound is checked before the next unit is read. On a mismatch only the high half is
      // replaced, and the next unit is judged afresh.
      if (i + 1 < count && is_low_surrogate(units[i + 1])) {
        const char32_t high = unit - 0xD800u;
        const char32_t low = units[i + 1] - 0xDC00u;
        kiv::utf8::append(0x10000u + (high << 10) + low, out);
        ++i;
        continue;
      }
    } else if (!is_low_surrogate(unit)) {
      kiv::utf8::append(unit, out);
      continue;
    }
    // An unpaired surrogate: a high one not followed by a low one, or a low one on its own.
    kiv::utf8::append(kiv::utf8::kReplacementCharacter, out);
    // Cleared but never set, so the caller must start it at true.
    if (valid != nullptr) {
      *valid = false;
    }
  }
  return out;
}

}  // namespace platform_macos::ax
