/*
 * Checks the code point test at the edges of its ranges, then the blank test on whole strings.
 */
#include "mac_native/white_space.h"

#include <gtest/gtest.h>

namespace kiv::mac_native {
namespace {

TEST(WhiteSpace, PropertyBoundaries) {
  const char32_t white[] = {0x09,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000,
                            0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Includes direct neighbours of the accepted ranges, such as 0x08 and 0x0E around 0x09 to 0x0D,
  // so a bound that is off by one fails here.
  const char32_t other[] = {0x08,   0x0E,   0x1F,   0x21,   0x84,   0x86,  0x180E,
                            0x1FFF, 0x200B, 0x202A, 0x2060, 0x3001, 0xFEFF};
  for (char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << c;
  for (char32_t c : other) EXPECT_FALSE(is_white_space(c)) << std::hex << c;
}

TEST(WhiteSpace, BlankMeansWhiteSpaceOnlyAndAnUndecodableByteIsVisible) {
  struct Case {
    // Becomes a string_view up to its terminating zero, so a row cannot test text with a NUL
    // inside.
    const char* text;
    bool blank;
  };
  const Case table[] = {
      {"", true},
      {" \t\r\n\v\f", true},
      {"\xC2\x85\xC2\xA0\xE1\x9A\x80\xE3\x80\x80", true},
      {" a ", false},
      {"\xE2\x80\x8B", false},       // U+200B
      {" \xF0\x9F\x98\x80", false},  // outside the BMP
      {"\xC2", false},               // cut sequence
      {"\xC0\xA0", false},           // overlong space
  };
  for (const Case& c : table) EXPECT_EQ(is_blank(c.text), c.blank) << c.text;
}

}  // namespace
}  // namespace kiv::mac_native
