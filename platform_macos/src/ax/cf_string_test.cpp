/*
 * Checks both conversions against tables of exact units and bytes, centred on the places where
 * they can go wrong: embedded NULs, leading U+FEFF, surrogate pairs and cuts at the limit. The
 * CFStringTest cases build real string objects and also check that none is left over, while the
 * Utf16ToUtf8 cases work on plain arrays, which can hold broken sequences that make_cf_string
 * could not produce.
 */
#include "cf_string.h"

#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <string>
#include <vector>

#include "test_support/retain_baseline.h"

namespace platform_macos::ax {
namespace {

std::vector<UniChar> units_of(CFStringRef string) {
  std::vector<UniChar> units(static_cast<std::size_t>(CFStringGetLength(string)));
  // An empty vector may give a null data(), and there is nothing to copy.
  if (!units.empty()) {
    CFStringGetCharacters(string, CFRangeMake(0, static_cast<CFIndex>(units.size())), units.data());
  }
  return units;
}

class CFStringTest : public kiv::test_support::RetainBaselineTest {
 protected:
  void SetUp() override { load_desktop("{}"); }
};

TEST_F(CFStringTest, MakeKeepsExactlyTheCharactersAndCarriesOneRetain) {
  struct Case {
    // Not a plain char pointer, because a text with an embedded NUL needs its explicit length.
    std::string utf8;
    std::vector<UniChar> units;
  };
  const Case cases[] = {
      {"", {}},
      {"AXPress", {'A', 'X', 'P', 'r', 'e', 's', 's'}},
      {std::string("a\0b", 3), {'a', 0, 'b'}},
      {"\xC3\xA9", {0x00E9}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      // A leading U+FEFF is a character of the text, not a byte order mark to drop.
      {"\xEF\xBB\xBFhi", {0xFEFF, 'h', 'i'}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", {0xFEFF, 0xFEFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    {
      const CFRef<CFStringRef> string = make_cf_string(c.utf8);
      ASSERT_TRUE(string);
      // Compared unit by unit, so that a dropped U+FEFF or a text cut at its NUL shows up.
      EXPECT_EQ(units_of(string.get()), c.units);
      EXPECT_EQ(macsim::retain_count(string.get()), 1);
    }
    // Read after the inner scope has dropped the holder, once for each case, so a leak is pinned
    // to its own text.
    EXPECT_EQ(held(), 0);
  }
}

TEST_F(CFStringTest, MakeAbortsOnTextThatIsNotUtf8) {
  // No text of the program is; one would be a fault of the program itself.
  EXPECT_DEATH((void)make_cf_string("\xFF"), "not valid UTF-8");
  // These three bytes would encode the surrogate U+D800, which UTF-8 forbids; the valid start
  // shows that decoding is checked past the first character.
  EXPECT_DEATH((void)make_cf_string("ok\xED\xA0\x80"), "not valid UTF-8");
}

TEST_F(CFStringTest, ReadCopiesUpToTheLimitAndTellsWhetherItWasWhole) {
  struct Case {
    const char* name;
    std::string utf8;
    // Counted in UTF-16 units, not bytes: "a" and the emoji take five bytes but three units. A
    // limit of 3 therefore keeps both, while 2 keeps "a" and a lone high half, which is read as
    // U+FFFD.
    CFIndex limit;
    std::string text;
    bool complete;
  };
  const Case cases[] = {
      {"shorter than the limit", "AXButton", 64, "AXButton", true},
      {"exactly the limit", "abc", 3, "abc", true},
      {"one unit over", "abcd", 3, "abc", false},
      {"empty", "", 0, "", true},
      {"limit zero", "abc", 0, "", false},
      {"pair whole", "a\xF0\x9F\x98\x80", 3, "a\xF0\x9F\x98\x80", true},
      {"cut between the halves of a pair", "a\xF0\x9F\x98\x80", 2, "a\xEF\xBF\xBD", false},
      {"cut after the high half only", "\xF0\x9F\x98\x80z", 1, "\xEF\xBF\xBD", false},
      {"embedded NUL", std::string("x\0y", 3), 8, std::string("x\0y", 3), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CFRef<CFStringRef> string = make_cf_string(c.utf8);
    const BoundedText read = read_cf_string(string.get(), c.limit);
    EXPECT_EQ(read.text, c.text);
    EXPECT_EQ(read.complete, c.complete);
  }
  EXPECT_EQ(held(), 0);
}

TEST(Utf16ToUtf8, ConvertsPairsAndReplacesEveryUnpairedSurrogate) {
  struct Case {
    const char* name;
    std::vector<UniChar> units;
    std::string utf8;
    bool valid;
  };
  // With two highs and a low, only the first high is replaced and the second still forms its pair.
  // The highest pair gives 0x10000 + (0x3FF << 10) + 0x3FF = U+10FFFF, the last code point there
  // is.
  const Case cases[] = {
      {"empty", {}, "", true},
      {"ascii and NUL", {'o', 0, 'k'}, std::string("o\0k", 3), true},
      {"two and three bytes", {0x00E9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC", true},
      {"highest BMP unit", {0xFFFF}, "\xEF\xBF\xBF", true},
      {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", true},
      {"highest pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", true},
      {"high at the end", {'a', 0xD83D}, "a\xEF\xBF\xBD", false},
      {"high before a non-surrogate",
       {0xD83D, 'b'},
       "\xEF\xBF\xBD"
       "b",
       false},
      {"two highs then a low", {0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80", false},
      {"low alone",
       {0xDE00, 'c'},
       "\xEF\xBF\xBD"
       "c",
       false},
      {"halves reversed", {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, or one invalid case would make the later valid ones fail.
    bool valid = true;
    EXPECT_EQ(utf16_to_utf8(c.units.data(), c.units.size(), &valid), c.utf8);
    EXPECT_EQ(valid, c.valid);
  }
}

TEST(Utf16ToUtf8, LeavesTheFlagAloneForValidInputAndAcceptsNoFlag) {
  const std::vector<UniChar> valid_units = {'o', 'k'};
  bool flag = false;  // an earlier fault stays recorded
  EXPECT_EQ(utf16_to_utf8(valid_units.data(), valid_units.size(), &flag), "ok");
  EXPECT_FALSE(flag);
  // The unit has to be a faulty one: valid input never reaches the branch that would write through
  // the null flag.
  const std::vector<UniChar> lone = {0xDC00};
  EXPECT_EQ(utf16_to_utf8(lone.data(), lone.size(), nullptr), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace platform_macos::ax
