/*
 * Pins the exact text that write_json produces, since a change of a single byte in the output
 * counts as a failure here. Tables of values and expected texts cover floats and strings, and a
 * second float test compares the writer with double-conversion itself over thousands of values.
 * These tests go through the overload that returns a string; the last one hands the same value to
 * a ByteWriter that runs out of room and checks how writing ends. The tests share no state, so
 * their order does not matter.
 */
#include "json_writer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <double-conversion/double-to-string.h>

namespace kiv::mac_wire {
namespace {

// The text is compared by content, because write_json returns a std::string.
struct FloatCase {
  double value;
  const char* text;
};

TEST(JsonWriterTest, FloatsTakeShortestDigitsAndTheNotationOfTheirExponent) {
  // The pairs around the limits matter most: 0.00001 is still written in decimal and 0.000001
  // becomes 1e-6, while 1e15 is written out in full and 1e16 becomes 1e+16. Decimal notation
  // carries a fraction even for whole values, so 20.0 does not look like the integer 20, and
  // negative zero keeps its sign.
  const FloatCase cases[] = {
      {20.0, "20.0"},
      {0.1, "0.1"},
      {-3.5, "-3.5"},
      {1e21, "1e+21"},
      {1e-7, "1e-7"},
      {123456789012345680.0, "1.2345678901234568e+17"},
      {0.5, "0.5"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {12.25, "12.25"},
      {1700000000000.0, "1700000000000.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {0.00000015, "1.5e-7"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1699999997500.0, "1699999997500.0"},
      {1699999997500.25, "1699999997500.25"},
      {5e-324, "5e-324"},
  };
  for (const FloatCase& c : cases) {
    EXPECT_EQ(write_json(JsonValue::number(c.value)), c.text) << c.text;
  }
}

// Whole numbers and eighths take a short path of their own; it must give the digits that the
// general shortest-digits conversion gives, also at the edges of its ranges.
TEST(JsonWriterTest, WholeNumbersAndEighthsAreWrittenAsTheGeneralConversionWritesThem) {
  // The reference must be set up for the same format as the writer: decimal notation for exponents
  // from -5 up to but not including 16, a plus sign on positive exponents, and ".0" after whole
  // numbers. The null symbols for infinity and NaN mean that it can convert finite values only.
  const double_conversion::DoubleToStringConverter general(
      double_conversion::DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN |
          double_conversion::DoubleToStringConverter::EMIT_TRAILING_DECIMAL_POINT |
          double_conversion::DoubleToStringConverter::EMIT_TRAILING_ZERO_AFTER_POINT,
      nullptr, nullptr, 'e', -5, 16, 0, 0);
  std::vector<double> values;
  // Eighths are exact in binary, so this gives each step of 0.125 from -500.0 to 500.0 without
  // rounding.
  for (int i = -4000; i <= 4000; ++i) values.push_back(i / 8.0);
  // The last three edges are 2^53, 2^44 and 2^45. Around each edge the values run from 3 below to
  // 3 above. Near 2^53 doubles are at least 1 apart, so the sums there round to whole numbers and
  // some values repeat.
  for (const double edge : {1e15, 9007199254740992.0, 17592186044416.0, 35184372088832.0}) {
    for (int i = -24; i <= 24; ++i) values.push_back(edge + i / 8.0);
  }
  // This is 1e15 less one eighth, where neighbouring doubles are 0.125 apart. The shortest digits
  // that read back as the same value are 999999999999999.9, so printing the exact .875 would be
  // wrong.
  values.push_back(999999999999999.875);
  values.push_back(123456789.375);
  // The loop above yields only positive zero, as the integer 0 has no sign, so negative zero is
  // added by hand.
  values.push_back(-0.0);
  for (const double value : values) {
    char buffer[64];
    double_conversion::StringBuilder builder(buffer, sizeof buffer);
    general.ToShortest(value, &builder);
    // The length has to be read before Finalize, which ends the builder's use and resets its
    // position. Calling both within one argument list would leave their order open.
    const int length = builder.position();
    EXPECT_EQ(write_json(JsonValue::number(value)), std::string(builder.Finalize(), length))
        << value;
  }
}

// JSON has no literal for infinity or NaN, so the writer puts null in their place and the output
// stays valid JSON.
TEST(JsonWriterTest, NonFiniteFloatsAreNull) {
  EXPECT_EQ(write_json(JsonValue::number(std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(write_json(JsonValue::number(-std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(write_json(JsonValue::number(std::numeric_limits<double>::quiet_NaN())), "null");
}

TEST(JsonWriterTest, IntegersArePlainDecimal) {
  EXPECT_EQ(write_json(JsonValue::integer(20)), "20");
  EXPECT_EQ(write_json(JsonValue::integer(4711)), "4711");
  EXPECT_EQ(write_json(JsonValue::integer(0)), "0");
  EXPECT_EQ(write_json(JsonValue::integer(-17)), "-17");
  // The magnitude of this value, 2^63, does not fit in std::int64_t, so a writer that simply
  // negated it would overflow.
  EXPECT_EQ(write_json(JsonValue::integer(std::numeric_limits<std::int64_t>::min())),
            "-9223372036854775808");
  // 2^64 - 1 is beyond the signed range and needs the unsigned factory; passed through a signed
  // integer it would come out as -1.
  EXPECT_EQ(write_json(JsonValue::unsigned_integer(std::numeric_limits<std::uint64_t>::max())),
            "18446744073709551615");
}

TEST(JsonWriterTest, StringsEscapeOnlyQuoteBackslashAndControlBytes) {
  // The input is a std::string rather than a pointer so that it can hold a zero byte.
  struct Case {
    std::string text;
    const char* json;
  };
  const Case cases[] = {
      {"tab\there \"quoted\" \xC3\xA9", "\"tab\\there \\\"quoted\\\" \xC3\xA9\""},
      {std::string("\x01", 1), "\"\\u0001\""},
      {std::string("\x1F", 1), "\"\\u001f\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {"\x0B", "\"\\u000b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"/ and \x7F", "\"/ and \x7F\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(write_json(JsonValue::string(c.text)), c.json);
}

TEST(JsonWriterTest, ObjectKeysAreSortedByUnsignedBytesAtEveryDepth) {
  // Members are added in descending order here, so the sorted result shows that nested objects are
  // ordered too.
  JsonValue inner = JsonValue::object();
  inner.add_member("y", JsonValue::integer(2));
  inner.add_member("x", JsonValue::integer(1));
  JsonValue value = JsonValue::object();
  value.add_member("window", JsonValue::integer(3));
  value.add_member("\xC3\xA9", JsonValue::null());  // above every ASCII key as an unsigned byte
  value.add_member("pid", JsonValue::integer(4711));
  // Sorting applies to object members alone: the array keeps its elements in the order given.
  value.add_member("nodes", JsonValue::array({inner, JsonValue::object()}));
  value.add_member("node", JsonValue::array());  // a prefix of "nodes" comes first
  value.add_member("A", JsonValue::boolean(false));
  EXPECT_EQ(write_json(value),
            "{\"A\":false,\"node\":[],\"nodes\":[{\"x\":1,\"y\":2},{}],\"pid\":4711,"
            "\"window\":3,\"\xC3\xA9\":null}");
}

TEST(JsonWriterTest, LiteralsAndEmptyContainers) {
  EXPECT_EQ(write_json(JsonValue::null()), "null");
  EXPECT_EQ(write_json(JsonValue::boolean(true)), "true");
  EXPECT_EQ(write_json(JsonValue::boolean(false)), "false");
  EXPECT_EQ(write_json(JsonValue::array()), "[]");
  EXPECT_EQ(write_json(JsonValue::object()), "{}");
  EXPECT_EQ(write_json(JsonValue::array({JsonValue::integer(1), JsonValue::string("a"),
                                         JsonValue::array({JsonValue::null()})})),
            "[1,\"a\",[null]]");
}

// Accepts writes while they fit `budget` bytes, then fails every write, and counts the writes
// made after the first failure.
class FailingWriter final : public ByteWriter {
 public:
  explicit FailingWriter(std::size_t budget) : budget_(budget) {}
  bool write(std::string_view bytes) override {
    // The failure is lasting: even a write small enough for the remaining budget is refused and
    // counted.
    if (failed_) {
      ++writes_after_failure_;
      return false;
    }
    // A write that does not fit is refused whole, so text_ holds complete accepted writes and
    // nothing of the failed one. A write of exactly the remaining size still passes.
    if (bytes.size() > budget_) {
      failed_ = true;
      return false;
    }
    budget_ -= bytes.size();
    ++accepted_writes_;
    text_.append(bytes);
    return true;
  }
  bool flush() override { return !failed_; }
  std::size_t accepted_writes() const { return accepted_writes_; }
  std::size_t writes_after_failure() const { return writes_after_failure_; }
  const std::string& text() const { return text_; }

 private:
  std::size_t budget_;
  bool failed_ = false;
  std::size_t accepted_writes_ = 0;
  std::size_t writes_after_failure_ = 0;
  std::string text_;
};

// A value of 95 KB takes many of the writer's writes; the output fails after 20,000 bytes,
// in the middle of it.
TEST(JsonWriterTest, StopsAtTheFirstFailedWrite) {
  // Each element takes 18 bytes with its quotes, so 5000 of them make 90,000, and 4999 commas and
  // two brackets bring the total to 95,001.
  const JsonValue value = JsonValue::array(JsonArray(5000, JsonValue::string("a string of 16 b")));
  const std::string whole = write_json(value);
  ASSERT_EQ(whole.size(), 95001u);
  FailingWriter output(20000);
  EXPECT_FALSE(write_json(value, output));
  // Had the writer sent everything in one piece, that single write would exceed the budget and no
  // write would be accepted.
  EXPECT_GE(output.accepted_writes(), 2u);  // several writes before the failure
  EXPECT_EQ(output.writes_after_failure(), 0u);
  // What was accepted before the failure must be an unaltered beginning of the full text, with
  // nothing skipped or reordered.
  EXPECT_EQ(output.text(), whole.substr(0, output.text().size()));
}

}  // namespace
}  // namespace kiv::mac_wire
