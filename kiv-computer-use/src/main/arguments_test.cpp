/*
 * Checks which command lines arguments() accepts and which it refuses. The accepted cases compare
 * the parsed ids, while the refused ones only expect an empty result, since no reason is given.
 * The id tests vary one value and keep the other valid, so that a refusal can come only from the
 * value under test.
 */
#include "arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv::program {
namespace {

std::vector<std::string> command_line(const std::string& pid, const std::string& window) {
  return {"--stdio", "--pid", pid, "--window", window};
}

struct Accepted {
  std::string pid;
  std::string window;
  std::int32_t expected_pid;
  std::uint32_t expected_window;
};

TEST(Arguments, AcceptsTheFiveArgumentsWithDecimalIds) {
  // The bounds apply to the value and not to the number of digits: leading zeros keep the
  // magnitude at 0, so even a 23-digit text can be accepted.
  const Accepted cases[] = {
      {"123", "456", 123, 456},
      {"+123", "+456", 123, 456},
      {"0123", "000456", 123, 456},
      {"1", "1", 1, 1},
      {"2147483647", "4294967295", 2147483647, 4294967295u},
      {"+2147483647", "+4294967295", 2147483647, 4294967295u},
      {"0000000000002147483647", "00000000000004294967295", 2147483647, 4294967295u},
      {"4242", "77", 4242, 77},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE("pid " + c.pid + " window " + c.window);
    const std::optional<Arguments> parsed = arguments(command_line(c.pid, c.window));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->pid, c.expected_pid);
    EXPECT_EQ(parsed->window, c.expected_window);
  }
}

TEST(Arguments, RefusesProcessIdsOutsideOneToInt32Max) {
  // The limits are refused at different steps. "-2147483649" exceeds the magnitude bound while its
  // digits are read; "-2147483648" fits 32 bits and falls to the final check for a positive id;
  // "2147483648" passes the digit bound but is too large without a minus sign.
  const char* const refused[] = {
      "0",
      "-0",
      "+0",
      "000",
      "-5",
      "-2147483648",
      "-2147483649",
      "2147483648",
      "4294967297",               // would wrap to 1 in 32 bits
      "99999999999999999999999",  // would wrap in 64 bits
      " 123",
      "123 ",
      "1 23",
      "\t123",
      "123\n",
      "",
      "+",
      "-",
      "++1",
      "+-1",
      "-+1",
      "1+",
      "0x10",
      "1e3",
      "1.0",
      "1_000",
      "1,000",
      "\xd9\xa1",      // ARABIC-INDIC DIGIT ONE
      "\xef\xbc\x91",  // FULLWIDTH DIGIT ONE
      "12\xff",
      "\xc3\x28",
  };
  for (const char* pid : refused) {
    SCOPED_TRACE(std::string("pid \"") + pid + "\"");
    EXPECT_FALSE(arguments(command_line(pid, "456")).has_value());
  }
  // The explicit length of 4 keeps the NUL byte inside the string; cut off there, it would be the
  // valid "12". The literal is split because "\03" would be read as a single octal escape.
  EXPECT_FALSE(arguments(command_line(std::string("12\0"
                                                  "3",
                                                  4),
                                      "456"))
                   .has_value());
}

TEST(Arguments, RefusesWindowIdsOutsideOneToUint32Max) {
  // A minus sign is refused outright here, even in "-0". "18446744073709551617" is 2^64 + 1 and
  // would wrap to 1 in 64 bits.
  const char* const refused[] = {
      "0",    "+0", "-0", "-1",    "-456", "4294967296", "18446744073709551617", "0x10", " 456",
      "456 ", "",   "+",  "++456", "4.5",  "\xff",
  };
  for (const char* window : refused) {
    SCOPED_TRACE(std::string("window \"") + window + "\"");
    EXPECT_FALSE(arguments(command_line("123", window)).has_value());
  }
  EXPECT_FALSE(arguments(command_line("123", std::string("45\0"
                                                         "6",
                                                         4)))
                   .has_value());
}

TEST(Arguments, RefusesAnyOtherShapeOfTheCommandLine) {
  // Some cases have five arguments and so pass the count check, failing only on a flag's exact
  // text or position. The length of 8 keeps a trailing NUL that makes "--stdio" differ.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"--stdio"},
      {"--stdio", "--pid", "123", "--window"},
      {"--pid", "123", "--stdio", "--window", "456"},
      {"--stdio", "--window", "456", "--pid", "123"},
      {"--stdio", "--pid=123", "--window=456"},
      {"--stdio", "--pid=123", "--window", "456", ""},
      {"--STDIO", "--pid", "123", "--window", "456"},
      {"--stdio", "--PID", "123", "--window", "456"},
      {"--stdio", "--pid", "123", "--Window", "456"},
      {"-stdio", "--pid", "123", "--window", "456"},
      {"--stdi", "--pid", "123", "--window", "456"},
      {"--stdio ", "--pid", "123", "--window", "456"},
      {"--stdio", "--pid", "123", "--win", "456"},
      {"--stdio", "-p", "123", "--window", "456"},
      {std::string("--stdio\0", 8), "--pid", "123", "--window", "456"},
      {"--stdio", "--pid", "123", "--window", "456", "--stdio"},
      {"--stdio", "--pid", "123", "--window", "456", ""},
      {"", "--stdio", "--pid", "123", "--window", "456"},
      {"--stdio", "--pid", "", "--window", "456"},
      {"--stdio", "--pid", "123", "--window", ""},
  };
  for (const std::vector<std::string>& args : refused) {
    // The brackets make empty arguments and trailing spaces visible in a failure message.
    std::string shown;
    for (const std::string& arg : args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    EXPECT_FALSE(arguments(args).has_value());
  }
}

}  // namespace
}  // namespace kiv::program
