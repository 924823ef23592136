#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv::utf8 {
namespace {

TEST(Utf8, AppendWritesTheShortestFormAtEveryLengthBoundary) {
  struct Case {
    char32_t code_point;
    std::string bytes;
  };
  const Case cases[] = {
      {0x00, std::string("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    append(c.code_point, out);
    EXPECT_EQ(out, "x" + c.bytes) << std::hex << c.code_point;
    const Decoded back = decode(c.bytes, 0);
    EXPECT_EQ(back.code_point, c.code_point);
    EXPECT_EQ(back.length, c.bytes.size());
  }
}

TEST(Utf8, DecodeRefusesEverySequenceThatIsNotWellFormed) {
  const char* const refused[] = {
      "\x80",  // a lone continuation byte
      "\xBF",
      "\xC0\xAF",  // overlong "/"
      "\xC1\xBF",
      "\xE0\x80\xAF",  // overlong, three bytes
      "\xE0\x9F\xBF",
      "\xF0\x80\x80\xAF",  // overlong, four bytes
      "\xF0\x8F\xBF\xBF",
      "\xED\xA0\x80",  // encoded surrogates
      "\xED\xBF\xBF",
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",
      "\xFF",
      "\xC3",  // cut by the end of the text
      "\xE2\x82",
      "\xF0\x9F\x98",
      "\xC3\x41",  // a continuation byte missing
      "\xE2\x28\xA1",
  };
  for (const std::string text : refused) {
    EXPECT_EQ(decode(text, 0).length, 0u) << testing::PrintToString(text);
  }
}

TEST(Utf8, DecodeReadsOnlyTheSequenceAtItsPosition) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC";
  EXPECT_EQ(decode(text, 1).code_point, 0xE9u);
  EXPECT_EQ(decode(text, 1).length, 2u);
  EXPECT_EQ(decode(text, 3).code_point, 0x20ACu);
  // A sequence cut by the end of the view is refused even where more bytes follow in memory.
  EXPECT_EQ(decode(std::string_view(text).substr(0, 5), 3).length, 0u);
}

TEST(Utf8, Utf16LengthCountsUnitsUpToTheCap) {
  struct Case {
    std::string text;
    std::size_t cap;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 10, 0},
      {"abc", 10, 3},
      {"\xC3\xA9\xE2\x82\xAC", 10, 2},  // two and three bytes: one unit each
      {"\xF0\x9F\x98\x80", 10, 2},      // outside the BMP: two units
      {"abcdef", 3, 4},                 // stops just past the cap
      {"ab\xF0\x9F\x98\x80", 3, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf16_length_capped(c.text, c.cap), c.length) << c.text;
  }
}

}  // namespace
}  // namespace kiv::utf8
