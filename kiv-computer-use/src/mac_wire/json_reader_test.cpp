/*
 * Feeds literal JSON texts to read_json and checks either the resulting value or the refusal
 * reason. Tables cover numbers, string escapes and malformed input, and a failing row prints its
 * text. Separate tests cover 64-bit limits, member order, nesting depth and views that stop early.
 * A missing value or wrong type ends a test through ASSERT before the result is dereferenced. The
 * white space test also relies on write_json, so a fault there would show up here.
 */
#include "json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "json_writer.h"

namespace kiv::mac_wire {
namespace {

// The expected value is a double even for integer rows, so those rows must hold numbers that a
// double represents exactly. INT64_MAX would round up to 2^63 and not fit when cast back, which is
// why the limits have their own test.
struct NumberCase {
  const char* text;
  JsonValue::Type type;
  double value;  // compared in the value's own type
};

// A fraction, an exponent or a minus before zero makes a number a float, as an integer has no
// negative zero. Integers one step outside the 64-bit ranges also become floats:
// 18446744073709551616 is 2^64, one above the unsigned maximum. Exponents out of range are
// accepted too, 1e400 giving infinity and 123.456e-789 giving zero.
TEST(JsonReaderTest, PlainIntegersThatFitAreIntegersEverythingElseIsFloat) {
  const NumberCase cases[] = {
      {"0", JsonValue::Type::kInt, 0},
      {"1", JsonValue::Type::kInt, 1},
      {"-1", JsonValue::Type::kInt, -1},
      {"4711", JsonValue::Type::kInt, 4711},
      {"-0", JsonValue::Type::kFloat, -0.0},
      {"0.0", JsonValue::Type::kFloat, 0.0},
      {"1e0", JsonValue::Type::kFloat, 1.0},
      {"1E+2", JsonValue::Type::kFloat, 100.0},
      {"1.0", JsonValue::Type::kFloat, 1.0},
      {"-3.5", JsonValue::Type::kFloat, -3.5},
      {"0.1", JsonValue::Type::kFloat, 0.1},
      {"123.456e-789", JsonValue::Type::kFloat, 0.0},
      {"1e400", JsonValue::Type::kFloat, std::numeric_limits<double>::infinity()},
      {"-1e400", JsonValue::Type::kFloat, -std::numeric_limits<double>::infinity()},
      {"18446744073709551616", JsonValue::Type::kFloat, 18446744073709551616.0},
      {"-9223372036854775809", JsonValue::Type::kFloat, -9223372036854775809.0},
  };
  for (const NumberCase& c : cases) {
    const JsonReadResult read = read_json(c.text);
    ASSERT_TRUE(read.value) << c.text;
    ASSERT_EQ(read.value->type(), c.type) << c.text;
    if (c.type == JsonValue::Type::kInt) {
      EXPECT_EQ(*read.value->as_int(), static_cast<std::int64_t>(c.value)) << c.text;
    } else {
      EXPECT_EQ(*read.value->as_float(), c.value) << c.text;
      // Equality holds between 0.0 and -0.0, so only the sign bit tells the "-0" row from the
      // "0.0" row.
      EXPECT_EQ(std::signbit(*read.value->as_float()), std::signbit(c.value)) << c.text;
    }
  }
}

TEST(JsonReaderTest, IntegerLimitsOfSixtyFourBits) {
  const JsonReadResult max_int = read_json("9223372036854775807");
  ASSERT_TRUE(max_int.value && max_int.value->as_int());
  EXPECT_EQ(*max_int.value->as_int(), std::numeric_limits<std::int64_t>::max());
  const JsonReadResult min_int = read_json("-9223372036854775808");
  ASSERT_TRUE(min_int.value && min_int.value->as_int());
  EXPECT_EQ(*min_int.value->as_int(), std::numeric_limits<std::int64_t>::min());
  // This is 2^63, the first integer too large for int64, so it has to arrive as the unsigned type;
  // as_uint() gives null for a value stored as kInt.
  const JsonReadResult above_int = read_json("9223372036854775808");
  ASSERT_TRUE(above_int.value && above_int.value->as_uint());
  EXPECT_EQ(*above_int.value->as_uint(), 9223372036854775808u);
  const JsonReadResult max_uint = read_json("18446744073709551615");
  ASSERT_TRUE(max_uint.value && max_uint.value->as_uint());
  EXPECT_EQ(*max_uint.value->as_uint(), std::numeric_limits<std::uint64_t>::max());
}

// Escapes become UTF-8 bytes, and a surrogate pair becomes one code point: d83d and de00 give
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes. The pair DBFF, DFFF reaches the highest
// code point, 0x10FFFF. Unescaped UTF-8 and the byte 0x7F pass through unchanged.
TEST(JsonReaderTest, StringsResolveEscapesAndKeepUtf8) {
  struct Case {
    const char* json;
    std::string text;
  };
  const Case cases[] = {
      {R"("\u006fp")", "op"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9"},
      {R"("\u20ac")", "\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
      {R"("\u0000")", std::string("\0", 1)},
      {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\x7F\"",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\x7F"},
  };
  for (const Case& c : cases) {
    const JsonReadResult read = read_json(c.json);
    ASSERT_TRUE(read.value && read.value->as_string()) << c.json;
    EXPECT_EQ(*read.value->as_string(), c.text) << c.json;
  }
}

// The text carries its own length, since some rows contain a NUL that must reach the reader.
struct RefusedCase {
  std::string text;
  JsonRefusal refusal;
};

// The reason depends on where reading stops. "tru" runs out of text while "nul1" meets a wrong
// byte. In "01" the zero is already a whole value and the 1 is trailing, but in "[01]" the 1
// stands where a comma or bracket is due.
TEST(JsonReaderTest, RefusesWhatStrictJsonDoesNotAllow) {
  const RefusedCase cases[] = {
      {"", JsonRefusal::kUnexpectedEnd},
      {"  \n", JsonRefusal::kUnexpectedEnd},
      {"{", JsonRefusal::kUnexpectedEnd},
      {"[1,", JsonRefusal::kUnexpectedEnd},
      {"\"abc", JsonRefusal::kUnexpectedEnd},
      {"[1,]", JsonRefusal::kUnexpectedByte},
      {"{\"a\":1,}", JsonRefusal::kUnexpectedByte},
      {"{a:1}", JsonRefusal::kUnexpectedByte},
      {"{'a':1}", JsonRefusal::kUnexpectedByte},
      {"/*c*/{}", JsonRefusal::kUnexpectedByte},
      {"{}//c", JsonRefusal::kTrailingContent},
      {"tru", JsonRefusal::kUnexpectedEnd},
      {"nul1", JsonRefusal::kUnexpectedByte},
      {"True", JsonRefusal::kUnexpectedByte},
      {"NaN", JsonRefusal::kUnexpectedByte},
      {"+1", JsonRefusal::kUnexpectedByte},
      {"-", JsonRefusal::kBadNumber},
      {"1.", JsonRefusal::kBadNumber},
      {".5", JsonRefusal::kUnexpectedByte},
      {"1e", JsonRefusal::kBadNumber},
      {"1e+", JsonRefusal::kBadNumber},
      {"01", JsonRefusal::kTrailingContent},
      {"[01]", JsonRefusal::kUnexpectedByte},
      {"-01", JsonRefusal::kTrailingContent},
      {"{}{}", JsonRefusal::kTrailingContent},
      {"{},", JsonRefusal::kTrailingContent},
      {"\xEF\xBB\xBF{}", JsonRefusal::kUnexpectedByte},         // a byte order mark
      {"\f{}", JsonRefusal::kUnexpectedByte},                   // form feed is not white space
      {"{}\v", JsonRefusal::kTrailingContent},                  // nor is vertical tab
      {"\xC2\xA0{}", JsonRefusal::kUnexpectedByte},             // nor a no-break space
      {std::string("{}\0", 3), JsonRefusal::kTrailingContent},  // a NUL does not end the text
      {"\"a\tb\"", JsonRefusal::kBadString},
      {std::string("\"\0\"", 3), JsonRefusal::kBadString},
      {"\"\\x41\"", JsonRefusal::kBadString},
      {"\"\\'\"", JsonRefusal::kBadString},
      {"\"\\u12\"", JsonRefusal::kBadString},
      {"\"\\u12", JsonRefusal::kUnexpectedEnd},
      {"\"\\ud83d\"", JsonRefusal::kBadString},         // high surrogate alone
      {"\"\\ud83d\\u0041\"", JsonRefusal::kBadString},  // high surrogate, then no low one
      {"\"\\ud83d\\ud83d\"", JsonRefusal::kBadString},
      {"\"\\ude00\"", JsonRefusal::kBadString},         // low surrogate alone
      {"\"\\ude00\\ud83d\"", JsonRefusal::kBadString},  // pair in the wrong order
      {"\"\xC0\xAF\"", JsonRefusal::kBadUtf8},          // overlong "/"
      {"\"\xC1\xBF\"", JsonRefusal::kBadUtf8},
      {"\"\xE0\x80\xAF\"", JsonRefusal::kBadUtf8},      // overlong, three bytes
      {"\"\xF0\x80\x80\xAF\"", JsonRefusal::kBadUtf8},  // overlong, four bytes
      {"\"\xED\xA0\x80\"", JsonRefusal::kBadUtf8},      // encoded surrogate U+D800
      {"\"\xED\xBF\xBF\"", JsonRefusal::kBadUtf8},      // encoded surrogate U+DFFF
      {"\"\xF4\x90\x80\x80\"", JsonRefusal::kBadUtf8},  // U+110000
      {"\"\xF5\x80\x80\x80\"", JsonRefusal::kBadUtf8},
      {"\"\xFF\"", JsonRefusal::kBadUtf8},
      {"\"\x80\"", JsonRefusal::kBadUtf8},  // a lone continuation byte
      {"\"\xC3\"", JsonRefusal::kBadUtf8},  // a truncated sequence
      {"\"\xE2\x82\"", JsonRefusal::kBadUtf8},
      {"\"\xC3", JsonRefusal::kBadUtf8},           // truncated at the end of the text
      {"\xC3\xA9", JsonRefusal::kUnexpectedByte},  // outside a string
  };
  for (const RefusedCase& c : cases) {
    const JsonReadResult read = read_json(c.text);
    EXPECT_FALSE(read.value) << c.text;
    EXPECT_EQ(read.refusal, c.refusal) << c.text;
    // An offset equal to the size is valid, as for the empty text, where both are 0. The exact
    // position is not checked.
    EXPECT_LE(read.offset, c.text.size()) << c.text;
  }
}

TEST(JsonReaderTest, WhiteSpaceAroundTheValueAndInsideIsAllowed) {
  const JsonReadResult read = read_json(" \t\r\n{ \"a\" : [ 1 , 2 ] }\r\n");
  ASSERT_TRUE(read.value);
  EXPECT_EQ(write_json(*read.value), "{\"a\":[1,2]}");
}

// Members are checked by index because write_json sorts them by key and would hide the order in
// the text.
TEST(JsonReaderTest, DuplicateKeysAreKeptInTextOrder) {
  const JsonReadResult read = read_json(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(read.value && read.value->as_object());
  const JsonObject& members = *read.value->as_object();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].first, "b");
  EXPECT_EQ(members[1].first, "a");
  EXPECT_EQ(members[2].first, "b");
  EXPECT_EQ(*members[2].second.as_int(), 3);
}

// Wraps the number 1 in `depth` pairs: "[" and "]" with depth 2 give "[[1]]". An opener that opens
// two containers adds two levels for each count.
std::string nested(const std::string& open, const std::string& close, std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += "1";
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// The literal 500 does not follow the constant, so lowering kMaxJsonDepth below it fails here.
TEST(JsonReaderTest, NestingIsBoundedAtTheDepthLimit) {
  const std::size_t limit = static_cast<std::size_t>(kMaxJsonDepth);
  EXPECT_TRUE(read_json(nested("[", "]", 500)).value);
  EXPECT_TRUE(read_json(nested("[", "]", limit)).value);
  EXPECT_TRUE(read_json(nested("{\"a\":", "}", limit)).value);
  EXPECT_EQ(read_json(nested("[", "]", limit + 1)).refusal, JsonRefusal::kTooDeep);
  EXPECT_EQ(read_json(nested("{\"a\":", "}", limit + 1)).refusal, JsonRefusal::kTooDeep);
  // Arrays and objects must share one count: each kind alone stays within the limit, but limit / 2
  // + 1 pairs together exceed it.
  EXPECT_EQ(read_json(nested("[{\"a\":", "}]", limit / 2 + 1)).refusal, JsonRefusal::kTooDeep);
}

// None of these openers is closed, so kTooDeep rather than kUnexpectedEnd shows that reading
// stopped at the limit, before the end of the text.
TEST(JsonReaderTest, LongRunsOfOpenersAreRefusedWithoutExhaustingTheStack) {
  EXPECT_EQ(read_json(std::string(16 * 1024, '[')).refusal, JsonRefusal::kTooDeep);
  std::string objects;
  while (objects.size() < 16 * 1024) objects += "{\"a\":";
  EXPECT_EQ(read_json(objects).refusal, JsonRefusal::kTooDeep);
  EXPECT_EQ(read_json(std::string(1000 * 1000, '[')).refusal, JsonRefusal::kTooDeep);
}

TEST(JsonReaderTest, NeverReadsPastAViewIntoALargerBuffer) {
  // The bytes after the view would complete the value; the reader must not see them.
  const std::string buffer = "{\"a\":[1,2]}";
  // The closing brace is the last byte, so each shorter length, from 0 to 10, leaves the value
  // incomplete.
  for (std::size_t length = 0; length < buffer.size(); ++length) {
    EXPECT_FALSE(read_json(std::string_view(buffer.data(), length)).value) << length;
  }
  // The full view succeeds, so the refusals above come from the length alone.
  EXPECT_TRUE(read_json(std::string_view(buffer.data(), buffer.size())).value);
}

}  // namespace
}  // namespace kiv::mac_wire
