// The command line as the host gives it: refused with one line on standard error and status 2,
// or accepted and served until standard input ends.
#include <string>
#include <vector>

#include "program_test.h"

namespace kiv::e2e {
namespace {

using test_support::Desktop;
using test_support::Element;

// Builds the argument shape that the accepted cases use, so a refused row made with it differs
// from an accepted one only in the text of an id.
std::vector<std::string> valid(const std::string& pid, const std::string& window) {
  return {"--stdio", "--pid", pid, "--window", window};
}

// Malformed shapes come first: no arguments, another order, a joined "--pid=123", wrong case, an
// extra argument. Then come ids that are out of range or not plain decimal. 2147483648 and
// 4294967296 are each one above the largest pid and window that the next test sees accepted.
TEST_F(ProgramTest, RefusedCommandLinesWriteOneLineAndExitWithStatusTwo) {
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"--pid", "123", "--stdio", "--window", "456"},
      {"--stdio", "--pid=123", "--window", "456"},
      {"--STDIO", "--pid", "123", "--window", "456"},
      {"--stdio", "--pid", "123", "--window", "456", "--stdio"},
      valid("0", "456"),
      valid("-0", "456"),
      valid("-5", "456"),
      valid("2147483648", "456"),
      valid(" 123", "456"),
      valid("123 ", "456"),
      valid("", "456"),
      valid("123", "0"),
      valid("123", "-1"),
      valid("123", "4294967296"),
      valid("123", "0x10"),
      valid("12\xff", "456"),                              // not UTF-8
      {"--stdio", "--pid", "123", "--window\xc3", "456"},  // not UTF-8
  };
  for (const std::vector<std::string>& args : refused) {
    std::string shown;
    // Brackets keep an empty argument or a stray space visible in the trace, as in "[ 123]".
    for (const std::string& arg : args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    Conversation& conversation = start(std::nullopt, args);
    // The input stays open, so the exit has to come from the refusal and not from the end of
    // input. The unchecked form is needed because finish expects status 0 and an empty standard
    // error.
    const Ending ending = finish_unchecked(conversation, /*keep_input_open=*/true);
    EXPECT_TRUE(ending.status.exited && ending.status.code == 2)
        << test_support::describe(ending.status);
    EXPECT_EQ(ending.error, "computer_action_invalid\n");
    EXPECT_EQ(ending.output, "");
    // A report is optional here, while expect_nothing_outstanding fails without one.
    if (ending.report) expect_nothing_outstanding(ending);
  }
}

// Ids are read as decimal, with a leading plus sign or zeros allowed: "0123" is served as 123, not
// as octal 83. The last row holds the largest values of the signed 32-bit pid and the unsigned
// 32-bit window.
TEST_F(ProgramTest, AcceptedCommandLinesServeTheIdsTheyName) {
  struct Case {
    std::string pid;
    std::string window;
    std::int32_t served_pid;
    std::uint32_t served_window;
  };
  const Case cases[] = {
      {"123", "456", 123, 456},
      {"+123", "+456", 123, 456},
      {"0123", "000456", 123, 456},
      {"2147483647", "4294967295", 2147483647, 4294967295u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pid + " " + c.window);
    Desktop desktop;
    desktop.applications.push_back(
        {c.served_pid, {test_support::window_element("w", "Only").window(c.served_window)}});
    Conversation& conversation = start(desktop.text(), valid(c.pid, c.window));
    const std::optional<std::string> response = conversation.send(snapshot_line("s1"));
    ASSERT_TRUE(response.has_value());
    const std::optional<JsonValue> parsed = test_support::parse_json(*response);
    ASSERT_TRUE(parsed.has_value()) << *response;
    const JsonValue* result = result_of(*parsed);
    ASSERT_NE(result, nullptr) << *response;
    EXPECT_EQ(test_support::json_text(*test_support::member(*result, "pid")),
              std::to_string(c.served_pid));
    // The window id is a JSON string in the response, hence the added quotes, while the pid is a
    // bare number.
    EXPECT_EQ(test_support::json_text(*test_support::member(*result, "window")),
              "\"" + std::to_string(c.served_window) + "\"");
    EXPECT_EQ(finish(conversation).output, "");
  }
}

TEST_F(ProgramTest, InputAtItsEndEndsWithStatusZeroAndNoOutput) {
  Conversation& conversation = start(std::nullopt, valid("123", "456"));
  EXPECT_EQ(finish(conversation).output, "");
}

// A missing process is no start-up error: it shows only when a snapshot needs the window, and the
// conversation goes on afterwards. TearDown ends this conversation and makes the exit checks.
TEST_F(ProgramTest, AProcessThatDoesNotExistIsServedAndAnsweredWithAnErrorCode) {
  // The sample desktop has no process 999999.
  Conversation& conversation = start(std::nullopt, valid("999999", "77"));
  EXPECT_EQ(conversation.send(snapshot_line("s1")),
            std::optional<std::string>(
                "{\"code\":\"computer_window_not_found\",\"ok\":false,\"request\":\"s1\"}\n"));
  EXPECT_EQ(answer_of(conversation.request(human_input_line("h1"))), "ok");
  EXPECT_EQ(
      answer_of(conversation.request(inspect_line("i1", "0b9e1d2c-5f7a-4c3e-9a1b-2d4c6e8f0a1b"))),
      "computer_observation_stale");
}

}  // namespace
}  // namespace kiv::e2e
